#pragma once

#include <common.hpp>

namespace rack {

namespace plugin {
struct Plugin;
} // namespace plugin

namespace asset {

/** The path of a file in a plug-in's folder: the folder, "/", filename. plugin must be set. */
std::string plugin(plugin::Plugin* plugin, const std::string& filename);

/** The path of a file in the user folder, which Rack reads and writes: userDir, "/", filename. */
std::string user(std::string filename);

/** The user folder: $VELLORA_USER_DIR when set, else ~/.Rack as Rack v1 keeps it on Linux. */
extern std::string userDir;

} // namespace asset
} // namespace rack
