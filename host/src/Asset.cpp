#include <asset.hpp>
#include <plugin/Plugin.hpp>
#include <standin/Assert.hpp>

namespace rack {
namespace asset {

std::string plugin(plugin::Plugin* plugin, const std::string& filename) {
    STANDIN_ASSERT(plugin);
    return plugin->path + "/" + filename;
}

} // namespace asset
} // namespace rack
