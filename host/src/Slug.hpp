// The characters a plug-in or model slug may hold, as the host checks them.
#pragma once

#include <string>

namespace standin {

/** Whether slug holds only letters, digits, "-" and "_". */
bool isSlugValid(const std::string& slug);
/** slug without the characters a slug may not hold. */
std::string normalizeSlug(const std::string& slug);

} // namespace standin
