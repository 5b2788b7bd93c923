#pragma once

#include <common.hpp>

namespace rack {

namespace plugin {
struct Plugin;
} // namespace plugin

namespace asset {

/** The path of a file in a plug-in's folder: the folder, "/", filename. plugin must be set. */
std::string plugin(plugin::Plugin* plugin, const std::string& filename);
/** The path of a file in the user's folder, where a plug-in may write: userDir, "/", filename. */
std::string user(const std::string& filename);

/** The user's folder. Rack keeps it in the user's home; the stand-in, which runs tests and the
headless runner, in the temporary folder ($TMPDIR, else /tmp) unless it is set. */
extern std::string userDir;

} // namespace asset
} // namespace rack
