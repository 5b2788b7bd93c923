#pragma once
#include <rack.hpp>

using namespace rack;

/// The host's record of this plug-in: its folder and slug. Set by init before any module
/// exists; not owned.
extern Plugin* pluginInstance;

/// The one model. Created with the slug "Demo"; init renames it after the plug-in's folder.
extern Model* modelVelloraRack;
