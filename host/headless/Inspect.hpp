// What an instrument author wants to know before running: the control list as the plug-in
// reads it, with host indices, and the lines and controls that will not do what they seem to.
#pragma once

#include <InstrumentDescription.hpp>

#include <string>
#include <vector>

namespace headless {

struct InspectedControl {
    /// From 1.
    int line;
    VelloraControl control;
    /// "param 0", "input 1", "output 0", "light 2", or empty for a control with no index.
    std::string hostIndex;
};

struct Inspection {
    std::string path;
    std::vector<InspectedControl> controls;
    /// Each starts with the line it is about ("line 4: ..."), when there is one.
    std::vector<std::string> warnings;
    /// Panel units: the last form's size, or 120 without a form.
    int panelWidth = 120;
    int parameters = 0;
    int inputs = 0;
    int outputs = 0;
    int lights = 0;
    /// The instrument that voice() names, or empty.
    std::string voiceInstrument;
};

/// The instrument file of a plug-in folder (its manifest's slug, ".csd"), or path itself when
/// it names a file. Throws RunError naming the folder or manifest at fault.
std::string instrumentPath(const std::string& folderOrFile);

/// Reads the instrument file with the plug-in's own reader and checks it. Throws RunError when
/// the file cannot be read. `forPlayer`: the file is the player's, which gives a file without
/// ports Csound's own inputs and outputs, so a file without controls is no mistake.
Inspection inspectInstrument(const std::string& path, bool forPlayer = false);

/// One line per control: line, type, channel, bounds, host index (with a polyphonic port's
/// voices and numbered channels); a heading first.
std::string formatControlTable(const Inspection& inspection);

/// "5 parameters, 2 inputs, 1 output, 1 light".
std::string formatCounts(const Inspection& inspection);

} // namespace headless
