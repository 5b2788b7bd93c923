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

std::string userDir;

std::string user(const std::string& filename) {
    if (userDir.empty()) {
        const char* chosen = std::getenv("VELLORA_USER_DIR");
        const char* temporary = std::getenv("TMPDIR");
        userDir = chosen && *chosen ? std::string(chosen)
                                    : std::string(temporary && *temporary ? temporary : "/tmp") +
                                          "/rack-standin-user";
    }
    mkdir(userDir.c_str(), 0755);
    return userDir + "/" + filename;
}

} // namespace asset
} // namespace rack
