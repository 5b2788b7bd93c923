// The MIDI part of the player's context menu: driver and device as lists, channel in a submenu,
// as Rack's own MIDI modules offer them.
#pragma once
#include "../plugin.hpp"

void velloraAppendMidiMenu(ui::Menu* menu, midi::Port* port);
