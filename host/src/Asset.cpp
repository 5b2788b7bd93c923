/*
 * Builds file paths from a folder and a name; the user folder is chosen at the first request and
 * kept.
 */
#include <asset.hpp>
#include <plugin/Plugin.hpp>
#include <standin/Assert.hpp>

#include <cstdlib>

namespace rack {
namespace asset {

std::string plugin(plugin::Plugin* plugin, const std::string& filename) {
    STANDIN_ASSERT(plugin);
    return plugin->path + "/" + filename;
}

std::string userDir;

std::string user(const std::string& filename) {
    if (userDir.empty()) {
        const char* temporary = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp.
        userDir = std::string(temporary && *temporary ? temporary : "/tmp") + "/rack-standin-user";
    }
    return userDir + "/" + filename;
}

} // namespace asset
} // namespace rack
