#pragma once

#include <common.hpp>

namespace rack {

namespace plugin {
struct Plugin;
} // namespace plugin

namespace asset {

/** The path of a file in a plug-in's folder: the folder, "/", filename. plugin must be set. */
std::string plugin(plugin::Plugin* plugin, const std::string& filename);

} // namespace asset
} // namespace rack
