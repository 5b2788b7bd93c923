#pragma once
#include <string>

/// Points Csound at the opcode libraries that a package carries in lib/csound-plugins. Csound
/// reads the folder from one unlocked global when an instance is created, so each plug-in's init()
/// calls this once, before any module exists. A plug-in linked to the system's Csound has no such
/// folder and keeps the system's opcodes.
void useBundledOpcodes(const std::string& pluginFolder);
