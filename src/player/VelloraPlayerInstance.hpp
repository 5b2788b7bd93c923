// One instrument file made ready for the player on a worker thread: its compiled Csound instance
// and the bindings of its channels to the player's slots, so that the engine thread only copies
// numbers through pointers laid out here.
#pragma once
#include "../CsoundInstrument.hpp"
#include "../InstrumentCore.hpp"
#include "VelloraPlayerDescription.hpp"
#include "VelloraSlotTable.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// The player's fixed numbers of slots. Rack fixes a module's counts when it makes it, so these
/// can grow in a later version but never shrink. 64 parameters hold two dense panels of knobs,
/// switches and menus; 16 inputs and 16 outputs fill the widest panel that still leaves room for
/// its controls (each port needs about 30 units); 32 lights match half the parameters.
const int PLAYER_PARAMETERS = 64;
const int PLAYER_INPUTS = 16;
const int PLAYER_OUTPUTS = 16;
const int PLAYER_LIGHTS = 32;
extern const int PLAYER_CAPACITIES[SLOT_KINDS];

/// A compiled instrument bound to the player's slots. Made and freed off the engine thread; the
/// engine thread reads and runs it between the hand-over and its retirement.
struct VelloraPlayerInstance {
    VelloraCsoundInstrument instrument;
    std::shared_ptr<const VelloraPlayerDescription> description;
    /// Counts the files made ready in one player: the panel follows the generation playing.
    long generation = 0;

    /// The instrument's controls bound to the player's slots.
    VelloraInstrumentCore core;
    /// Parameter values that the hand-over sets, NAN where the slot keeps its value: a channel
    /// new to its slot starts at its value(), or at the value saved for it by name.
    float valuesToApply[PLAYER_PARAMETERS];

    /// Compiles `source` at `sampleRate` and binds the description's controls. A control marked
    /// in `isNewInSlot` starts at its value(); `savedValues` (by channel name, clamped to the
    /// control's range, the default for a value that is not finite) wins over both that and a
    /// kept slot's value.
    VelloraPlayerInstance(const std::string& source, float sampleRate,
                          std::shared_ptr<const VelloraPlayerDescription> description,
                          const std::vector<bool>& isNewInSlot,
                          const std::map<std::string, float>& savedValues);

    /// Makes the description once the instrument has compiled, from what the compile decided
    /// (its channel counts), and says per control whether it is new in its slot.
    typedef std::function<std::shared_ptr<const VelloraPlayerDescription>(
        const VelloraCsoundInstrument& instrument, std::vector<bool>* isNewInSlot)>
        Describe;
    /// Compiles `source` at `sampleRate`, then describes it with `describe` and binds as above.
    VelloraPlayerInstance(const std::string& source, float sampleRate, const Describe& describe,
                          const std::map<std::string, float>& savedValues);

private:
    void bindControls(const std::string& source, const std::vector<bool>& isNewInSlot,
                      const std::map<std::string, float>& savedValues);
};
