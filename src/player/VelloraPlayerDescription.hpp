// What the player's panel shows of one instrument file: its controls, each placed in a slot of
// the player's fixed lists, read on a worker thread and never changed once made.
#pragma once
#include "../CsoundInstrument.hpp"
#include "../InstrumentDescription.hpp"
#include "VelloraSlotTable.hpp"

#include <memory>
#include <string>
#include <vector>

/// What the panel shows of one file. Never changed once made.
struct VelloraPlayerDescription {
    /// The file as the patch names it: absolute.
    std::string path;
    /// Where the file's relative picture names are found: the folder of `path` (for a patch's
    /// text too, when its path is absolute), else that of the file read.
    std::string folder;
    std::vector<VelloraControl> controls;
    /// Per control: its slot of its kind, or -1.
    std::vector<int> slotOfControl;
    /// Channels that found no slot.
    std::vector<std::string> leftOut;
    /// Panel units, from the form line, within a Rack panel's limits.
    int width = 120;
    /// What the reader left out to keep the panel within its limits.
    std::vector<std::string> limitNotices;
    /// Of a file without a widget section: the channels its orchestra reads (chnget, invalue)
    /// without declaring them, which therefore have no knob.
    std::vector<std::string> undeclaredReads;
};

/// The description of the file at `source`, shown as `path`, with its controls placed by
/// `table` (which the placing updates); `isNewInSlot` receives, per control, whether it took a
/// slot that its channel did not hold. Safe to call from several threads at once.
std::shared_ptr<const VelloraPlayerDescription> velloraDescribeInstrument(
    const std::string& source, const std::string& path, VelloraSlotTable& table,
    std::vector<bool>* isNewInSlot);

/// The same, with the ports of Csound's own audio that a file without cvoutput (or cvinput) lines
/// gets: `mainOutputs` its output channels (nchnls), `mainInputs` its input channels.
std::shared_ptr<const VelloraPlayerDescription> velloraDescribeInstrument(
    const std::string& source, const std::string& path, VelloraSlotTable& table,
    std::vector<bool>* isNewInSlot, int mainOutputs, int mainInputs);

/// The same; a file without a widget section gets the default panel of the control channels
/// that its compiled header declares, `declared`.
std::shared_ptr<const VelloraPlayerDescription> velloraDescribeInstrument(
    const std::string& source, const std::string& path, VelloraSlotTable& table,
    std::vector<bool>* isNewInSlot, int mainOutputs, int mainInputs,
    const std::vector<VelloraDeclaredChannel>& declared);
