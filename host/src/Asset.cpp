#include <asset.hpp>
#include <plugin/Plugin.hpp>

namespace rack {
namespace asset {

std::string plugin(plugin::Plugin* plugin, const std::string& filename) {
    if (!plugin)
        return filename;
    return plugin->path + "/" + filename;
}

} // namespace asset
} // namespace rack
