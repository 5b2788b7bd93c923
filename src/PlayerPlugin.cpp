// The player plug-in's entry: one model, "Player", which loads its instrument at run time.
#include "VelloraPlayerModule.hpp"

Plugin* pluginInstance = NULL;

extern "C" void init(Plugin* plugin) {
    pluginInstance = plugin;
    plugin->addModel(modelVelloraPlayer);
}
