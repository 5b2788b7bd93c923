// The one rig for a module built from a file: a plug-in folder of the test's own, which
// pluginInstance points at while the rig lives, so that a module made now compiles the
// instrument written here.
#pragma once
#include "VelloraRackModule.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace support {

class PluginFolder {
public:
    /// What res/ holds besides what the test writes.
    enum Assets { NO_ASSETS, PANEL_ART, PANEL_ART_WITHOUT_FONT };

    /// A fresh folder under the test's temporary folder, named after the running test, with
    /// the plug-in's `slug`. Keeps the engine's rate, which the destructor puts back.
    explicit PluginFolder(const std::string& slug = "instrument", Assets assets = NO_ASSETS);
    PluginFolder(const PluginFolder&) = delete;
    PluginFolder& operator=(const PluginFolder&) = delete;
    /// Points pluginInstance back where it was and removes the folder.
    ~PluginFolder();

    /// Writes `text` to the file `name` inside the folder; its full path.
    std::string write(const std::string& name, const std::string& text) const;
    /// The instrument file's path: the folder, "/", the slug, ".csd".
    std::string instrumentPath() const;
    /// Writes the instrument file and makes a module of it.
    std::unique_ptr<VelloraRackModule> module(const std::string& text) const;

    const std::filesystem::path& path() const { return folder; }

    rack::plugin::Plugin plugin;

private:
    std::filesystem::path folder;
    rack::plugin::Plugin* savedPlugin;
    float savedRate;
};

} // namespace support
