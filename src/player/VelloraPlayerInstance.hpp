// One instrument file made ready for the player on a worker thread: its compiled Csound instance
// and the bindings of its channels to the player's slots, so that the engine thread only copies
// numbers through pointers laid out here.
#pragma once
#include "../CsoundInstrument.hpp"
#include "VelloraPlayerDescription.hpp"
#include "VelloraSlotTable.hpp"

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

    /// Per slot: the control channel sent each period, the audio buffers, the light channel;
    /// null where the file has nothing in that slot. The used slots of each kind are also listed
    /// in order, so that a period walks only those; a mono port's entry carries its buffer too,
    /// since every sample reads it.
    const char* parameterChannels[PLAYER_PARAMETERS] = {};
    MYFLT* inputBuffers[PLAYER_INPUTS] = {};
    MYFLT* outputBuffers[PLAYER_OUTPUTS] = {};
    const char* lightChannels[PLAYER_LIGHTS] = {};
    struct SlotBuffer {
        int slot;
        MYFLT* buffer;
    };
    int usedParameters[PLAYER_PARAMETERS];
    SlotBuffer usedInputs[PLAYER_INPUTS];
    SlotBuffer usedOutputs[PLAYER_OUTPUTS];
    int usedLights[PLAYER_LIGHTS];
    int numberOfParameters = 0;
    int numberOfInputs = 0;
    int numberOfOutputs = 0;
    int numberOfLights = 0;

    /// Polyphonic ports: per slot its poly() (0 for a mono port or none) and one buffer per
    /// voice, voice v's at v - 1; the used ones listed as for the mono ports.
    int inputVoices[PLAYER_INPUTS] = {};
    int outputVoices[PLAYER_OUTPUTS] = {};
    MYFLT* inputVoiceBuffers[PLAYER_INPUTS][16] = {};
    MYFLT* outputVoiceBuffers[PLAYER_OUTPUTS][16] = {};
    int usedPolyInputs[PLAYER_INPUTS];
    int usedPolyOutputs[PLAYER_OUTPUTS];
    int numberOfPolyInputs = 0;
    int numberOfPolyOutputs = 0;
    /// Polyphonic ports or a voice instrument: the voice count is kept up each period.
    bool polyphonic = false;
    /// The smallest poly() of the file's ports; 1 without any.
    int mostVoices = 1;
    /// Voices of the period being output, and the most channels the polyphonic inputs carried
    /// since the last period. Engine thread.
    int voices = 1;
    int periodChannels = 0;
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
};
