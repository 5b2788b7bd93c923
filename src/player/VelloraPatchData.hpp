// What the player's part of a patch holds, read without trusting it: patches, presets and
// pastes travel, and any of their values may be anything at all.
#pragma once
#include "../InstrumentDescription.hpp"
#include "../plugin.hpp"

#include <map>
#include <string>

struct VelloraPatchData {
    /// "path", "" without one.
    std::string path;
    /// "text" when it is at most the cap long, else "".
    std::string text;
    bool hasText = false;
    /// "text" was over the cap: refused whole, never cut, since a cut instrument is another.
    bool textTooLarge = false;
    /// "values" by channel, within a float's range; NaN for a value that is not finite.
    std::map<std::string, float> values;
    bool hasReloadOnSave = false;
    bool reloadOnSave = true;
    /// "slots" when it is an object, else null. Borrowed from the patch's JSON.
    json_t* slots = NULL;
};

/// Reads a player's patch data, with its text capped at `maxTextBytes`.
VelloraPatchData velloraReadPatchData(json_t* rootJ, size_t maxTextBytes);

/// A value that a patch saved for `control`, within the range that the control has now; the
/// control's default for a value that is not finite.
float velloraSavedValueInRange(const VelloraControl& control, float value);
