#include "VelloraPlayerInstance.hpp"
#include "../CsoundInstrument.hpp"
#include "VelloraPatchData.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

const int PLAYER_CAPACITIES[SLOT_KINDS] = {PLAYER_PARAMETERS, PLAYER_INPUTS, PLAYER_OUTPUTS,
                                           PLAYER_LIGHTS};

VelloraPlayerInstance::VelloraPlayerInstance(
    const std::string& source, float sampleRate,
    std::shared_ptr<const VelloraPlayerDescription> description,
    const std::vector<bool>& isNewInSlot, const std::map<std::string, float>& savedValues)
    : instrument(source, sampleRate), description(description) {
    for (float& value : valuesToApply)
        value = NAN;
    if (!instrument.compiled())
        return;
    const std::vector<VelloraControl>& controls = description->controls;
    for (size_t i = 0; i < controls.size(); ++i) {
        const VelloraControl& control = controls[i];
        int slot = description->slotOfControl[i];
        if (slot < 0)
            continue;
        if (control.poly > 0 && (control.type == "cvinput" || control.type == "cvoutput")) {
            bool input = control.type == "cvinput";
            std::vector<MYFLT*> buffers = input ? instrument.audioInputs(control.channel, control.poly)
                                                : instrument.audioOutputs(control.channel, control.poly);
            for (size_t v = 0; v < buffers.size() && v < 16; ++v)
                (input ? inputVoiceBuffers[slot] : outputVoiceBuffers[slot])[v] = buffers[v];
            (input ? inputVoices : outputVoices)[slot] = (int)buffers.size();
            mostVoices = polyphonic ? std::min(mostVoices, control.poly) : control.poly;
            polyphonic = true;
            continue;
        }
        switch (velloraSlotKind(control)) {
        case SLOT_PARAMETER: {
            parameterChannels[slot] = control.channel.c_str();
            std::map<std::string, float>::const_iterator saved = savedValues.find(control.channel);
            if (saved != savedValues.end())
                valuesToApply[slot] = velloraSavedValueInRange(control, saved->second);
            else if (i < isNewInSlot.size() && isNewInSlot[i])
                valuesToApply[slot] = control.value;
            break;
        }
        case SLOT_INPUT:
            inputBuffers[slot] = instrument.audioInput(control.channel);
            break;
        case SLOT_OUTPUT:
            outputBuffers[slot] = instrument.audioOutput(control.channel);
            break;
        case SLOT_LIGHT:
            lightChannels[slot] = control.channel.c_str();
            break;
        default:
            break;
        }
    }
    // After the audio channels, as the per-folder module does: a control channel of a port's
    // name would make Csound refuse the audio channel.
    for (const VelloraControl& control : controls)
        instrument.setControl(control.channel.c_str(), (double)control.value);
    for (int slot = 0; slot < PLAYER_PARAMETERS; ++slot)
        if (parameterChannels[slot])
            usedParameters[numberOfParameters++] = slot;
    for (int slot = 0; slot < PLAYER_INPUTS; ++slot)
        if (inputBuffers[slot])
            usedInputs[numberOfInputs++] = {slot, inputBuffers[slot]};
    for (int slot = 0; slot < PLAYER_OUTPUTS; ++slot)
        if (outputBuffers[slot])
            usedOutputs[numberOfOutputs++] = {slot, outputBuffers[slot]};
    for (int slot = 0; slot < PLAYER_LIGHTS; ++slot)
        if (lightChannels[slot])
            usedLights[numberOfLights++] = slot;
    for (int slot = 0; slot < PLAYER_INPUTS; ++slot)
        if (inputVoices[slot] > 0)
            usedPolyInputs[numberOfPolyInputs++] = slot;
    for (int slot = 0; slot < PLAYER_OUTPUTS; ++slot)
        if (outputVoices[slot] > 0)
            usedPolyOutputs[numberOfPolyOutputs++] = slot;
    const std::string voice = VelloraParser::getVoiceInstrument(controls);
    if (!voice.empty() && !instrument.setVoiceInstrument(voice, mostVoices))
        std::cout << source << ": voice(\"" << voice << "\") names no instrument of the orchestra"
                  << std::endl;
    polyphonic = polyphonic || instrument.voiceInstrumentNumber() != 0;
    // As the per-folder module starts: one voice until a polyphonic input says how many.
    voices = numberOfPolyInputs > 0 ? 1 : mostVoices;
    instrument.csound().SetMessageCallback(MessageCallback);
}
