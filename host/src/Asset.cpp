#include <asset.hpp>
#include <plugin/Plugin.hpp>
#include <standin/Assert.hpp>

#include <sys/stat.h>

#include <cstdlib>

namespace rack {
namespace asset {

std::string plugin(plugin::Plugin* plugin, const std::string& filename) {
    STANDIN_ASSERT(plugin);
    return plugin->path + "/" + filename;
}

namespace {

std::string initialUserDir() {
    const char* chosen = std::getenv("VELLORA_USER_DIR");
    if (chosen && *chosen)
        return chosen;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.Rack";
}

} // namespace

std::string userDir = initialUserDir();

std::string user(std::string filename) {
    // Rack makes its user folder when it starts.
    mkdir(userDir.c_str(), 0755);
    return userDir + "/" + filename;
}

} // namespace asset
} // namespace rack
