// Text set into the report's HTML and its inline SVG plots.
#pragma once

#include <string>

namespace headless {

/// The text with &, <, > and " written as entities, safe inside elements and quoted attributes.
std::string escapeMarkup(const std::string& text);

} // namespace headless
