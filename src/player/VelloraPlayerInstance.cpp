/*
 * Compiles an instrument file and ties its controls to the player's slots. Both constructors end
 * in bindControls(); they differ in whether the description exists beforehand or is made from the
 * compiled instrument. Starting values are only noted in valuesToApply here, for the hand-over to
 * set.
 */
#include "VelloraPlayerInstance.hpp"
#include "../CsoundInstrument.hpp"
#include "../SystemDifferences.hpp"
#include "VelloraPatchData.hpp"

#include <cmath>

const int PLAYER_CAPACITIES[SLOT_KINDS] = {PLAYER_PARAMETERS, PLAYER_INPUTS, PLAYER_OUTPUTS,
                                           PLAYER_LIGHTS};

VelloraPlayerInstance::VelloraPlayerInstance(
    const std::string& source, float sampleRate,
    std::shared_ptr<const VelloraPlayerDescription> description,
    const std::vector<bool>& isNewInSlot, const std::map<std::string, float>& savedValues)
    : instrument(source, sampleRate, true), description(description) {
    bindControls(source, isNewInSlot, savedValues);
}

VelloraPlayerInstance::VelloraPlayerInstance(const std::string& source, float sampleRate,
                                             const Describe& describe,
                                             const std::map<std::string, float>& savedValues)
    : instrument(velloraNarrowPath(source), sampleRate, true) {
    std::vector<bool> isNewInSlot;
    // Runs in the body because it needs the compiled instrument, and before bindControls(), which
    // reads description.
    description = describe(instrument, &isNewInSlot);
    bindControls(source, isNewInSlot, savedValues);
}

void VelloraPlayerInstance::bindControls(const std::string& source,
                                         const std::vector<bool>& isNewInSlot,
                                         const std::map<std::string, float>& savedValues) {
    for (float& value : valuesToApply)
        value = NAN;
    const std::vector<VelloraControl>& controls = description->controls;
    VelloraInstrumentCore::reportDescription(source, controls);
    // After a failed compile every entry of valuesToApply is still NAN and the core stays unbound.
    if (!instrument.compiled())
        return;
    for (size_t i = 0; i < controls.size(); ++i) {
        const VelloraControl& control = controls[i];
        const int slot = description->slotOfControl[i];
        // Tested before the slot is used as an index, since a control without a slot has -1.
        if (slot < 0 || velloraSlotKind(control) != SLOT_PARAMETER)
            continue;
        // Example: a channel ranging from 0 to 1 with a saved 5 starts at 1, even if its slot is
        // new. With no saved value and a slot it already held, the entry stays NAN.
        std::map<std::string, float>::const_iterator saved = savedValues.find(control.channel);
        if (saved != savedValues.end())
            valuesToApply[slot] = velloraSavedValueInRange(control, saved->second);
        else if (i < isNewInSlot.size() && isNewInSlot[i])
            valuesToApply[slot] = control.value;
    }
    core.bind(instrument, controls, description->slotOfControl, source, PLAYER_OUTPUTS);
    instrument.csound().SetMessageCallback(MessageCallback);
}
