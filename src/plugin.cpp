#include "plugin.hpp"

#include <csound/csound.hpp>

#include <iostream>
#include <string>

Plugin* pluginInstance = NULL;

namespace {

/// Csound keeps this pointer, not a copy, and reads it whenever an instance is created.
std::string bundledOpcodeFolder;

/// A package carries Csound's opcode libraries in lib/csound-plugins. Csound reads the folder
/// from one unlocked global when an instance is created, so it is set once, before any module
/// exists. A plug-in linked to the system's Csound has no such folder and keeps the system's
/// opcodes.
void useBundledOpcodes(const std::string& pluginFolder) {
    bundledOpcodeFolder = pluginFolder + "/lib/csound-plugins";
    if (rack::system::isDirectory(bundledOpcodeFolder)) {
        csoundSetOpcodedir(bundledOpcodeFolder.c_str());
    }
}

} // namespace

extern "C" void init(Plugin* plugin) {
    pluginInstance = plugin;
    useBundledOpcodes(plugin->path);

    // The model is named after the plug-in's folder, so one build serves any instrument.
    const std::string& path = plugin->path;
    std::string::size_type slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::cout << name;

    modelVelloraRack->slug = name;
    plugin->addModel(modelVelloraRack);
}
