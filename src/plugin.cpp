#include "plugin.hpp"
#include "VelloraRackModule.hpp"
#include "SystemDifferences.hpp"

#include <iostream>
#include <string>

Plugin* pluginInstance = NULL;

extern "C" void init(Plugin* plugin) {
    pluginInstance = plugin;

    // The model is named after the plug-in's folder, so one build serves any instrument.
    const std::string& path = plugin->path;
    std::string::size_type slash = velloraLastSeparator(path);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::cout << name;

    modelVelloraRack->slug = name;
    plugin->addModel(modelVelloraRack);
}

/// For rack-headless: the rate, in Hz, that Csound runs at in the module's instance; 0 when it
/// has none that compiled.
extern "C" double velloraCsoundRate(engine::Module* module) {
    VelloraRackModule* rackModule = dynamic_cast<VelloraRackModule*>(module);
    return rackModule && rackModule->instrument ? rackModule->instrument->csoundRate() : 0.0;
}
