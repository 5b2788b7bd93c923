#include "VelloraPlayerModule.hpp"
#include "VelloraPatchData.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char* const PERFORMANCE_ENDED = "Csound performance ended";
const char* const PERFORMANCE_ENDED_DETAIL =
    "the score is over; keep the instrument on with i1 0 z";

/// How many voices an instance puts out on an output slot: its voices on a polyphonic port, 1 on
/// a mono one, 0 where it has no port.
int voicesAt(const VelloraPlayerInstance& instance, int slot) {
    if (instance.outputVoices[slot] > 0)
        return instance.voices;
    return instance.outputBuffers[slot] ? 1 : 0;
}

/// Voice v's sample at the instance's position on an output slot, in volts.
double sampleAt(const VelloraPlayerInstance& instance, int slot, int v) {
    const MYFLT* buffer = instance.outputVoices[slot] > 0 ? instance.outputVoiceBuffers[slot][v]
                                                          : instance.outputBuffers[slot];
    return buffer[instance.instrument.position()] / (double)instance.instrument.zeroDBFS();
}

} // namespace

VelloraPlayerModule::VelloraPlayerModule()
    : loader(APP->engine->getSampleRate()), playingGeneration(0) {
    config(PLAYER_PARAMETERS, PLAYER_INPUTS, PLAYER_OUTPUTS, PLAYER_LIGHTS);
    notices.reserve(std::strlen(PERFORMANCE_ENDED), std::strlen(PERFORMANCE_ENDED_DETAIL));
}

VelloraPlayerModule::~VelloraPlayerModule() {
    delete playing;
    delete fading;
    delete unretired;
}

void VelloraPlayerModule::followEngineSampleRate() {
    loader.setSampleRate(APP->engine->getSampleRate());
}

void VelloraPlayerModule::retire(VelloraPlayerInstance* instance) {
    if (!loader.retire(instance))
        unretired = instance;
    noteSteady();
}

void VelloraPlayerModule::noteSteady() {
    steady = playing && !fading && !unretired && !playing->polyphonic ? playing : nullptr;
}

void VelloraPlayerModule::groundOutputsLeft(const VelloraPlayerInstance* after) {
    for (int slot = 0; slot < PLAYER_OUTPUTS; ++slot) {
        const bool used = after && (after->outputBuffers[slot] || after->outputVoices[slot] > 0);
        if (outputsUsedBefore[slot] && !used) {
            outputs[slot].setVoltage(0.f);
            outputs[slot].setChannels(1);
        } else if (used && after->outputVoices[slot] == 0) {
            // A mono port where a polyphonic one was.
            outputs[slot].setChannels(1);
        }
        outputsUsedBefore[slot] = used;
    }
}

void VelloraPlayerModule::handOver(VelloraPlayerInstance* next, float sampleRate) {
    for (int slot = 0; slot < PLAYER_PARAMETERS; ++slot)
        if (!std::isnan(next->valuesToApply[slot]))
            params[slot].value = next->valuesToApply[slot];
    for (int slot = 0; slot < PLAYER_LIGHTS; ++slot)
        if (!next->lightChannels[slot])
            lights[slot].value = 0.f;

    VelloraPlayerInstance* old = playing;
    playing = next;
    if (old && old->instrument.status() == 0) {
        fading = old;
        // The new instance's outputs mean something once it has performed its first period.
        fadeDelay = next->instrument.ksmps();
        fadePosition = 0;
        fadeLength = std::max(1, (int)std::lround(fadeSeconds * sampleRate));
    } else {
        if (old)
            retire(old);
        groundOutputsLeft(next);
    }
    noteSteady();
    notices.clear();
    playingGeneration.store(next->generation, std::memory_order_release);
}

bool VelloraPlayerModule::runSample(VelloraPlayerInstance& instance, bool sendLights) {
    VelloraCsoundInstrument& csound = instance.instrument;
    if (csound.status() != 0)
        return false;
    if (csound.periodFull()) {
        if (instance.polyphonic) {
            // The period about to be performed is the one whose input has just come in.
            instance.voices = instance.numberOfPolyInputs > 0
                                  ? std::min(std::max(instance.periodChannels, 1),
                                             instance.mostVoices)
                                  : instance.mostVoices;
            instance.periodChannels = 0;
            csound.setVoices(instance.voices);
        }
        if (csound.performPeriod() != 0)
            return false;
        for (int i = 0; i < instance.numberOfParameters; ++i) {
            int slot = instance.usedParameters[i];
            csound.setControl(instance.parameterChannels[slot], (double)params[slot].getValue());
        }
        if (sendLights) {
            for (int i = 0; i < instance.numberOfLights; ++i) {
                int slot = instance.usedLights[i];
                lights[slot].value = (float)csound.control(instance.lightChannels[slot]);
            }
        }
    }
    const int position = csound.position();
    for (int i = 0; i < instance.numberOfInputs; ++i) {
        const VelloraPlayerInstance::SlotBuffer& input = instance.usedInputs[i];
        input.buffer[position] = (double)inputs[input.slot].getVoltage();
    }
    for (int i = 0; i < instance.numberOfPolyInputs; ++i) {
        int slot = instance.usedPolyInputs[i];
        Input& input = inputs[slot];
        const int channels = input.getChannels();
        instance.periodChannels = std::max(instance.periodChannels, channels);
        // As getPolyVoltage reads a port: a mono cable reaches every voice.
        for (int v = 0; v < instance.inputVoices[slot]; ++v)
            instance.inputVoiceBuffers[slot][v][position] =
                (double)input.getVoltage(channels == 1 ? 0 : v);
    }
    return true;
}

void VelloraPlayerModule::process(const ProcessArgs& args) {
    // Most samples: one instance, inside its period.
    VelloraPlayerInstance* current = steady;
    if (current) {
        VelloraCsoundInstrument& csound = current->instrument;
        if (csound.status() == 0 && !csound.periodFull()) {
            const int position = csound.position();
            for (int i = 0; i < current->numberOfInputs; ++i) {
                const VelloraPlayerInstance::SlotBuffer& input = current->usedInputs[i];
                input.buffer[position] = (double)inputs[input.slot].getVoltage();
            }
            const double zeroDBFS = (double)csound.zeroDBFS();
            for (int i = 0; i < current->numberOfOutputs; ++i) {
                const VelloraPlayerInstance::SlotBuffer& output = current->usedOutputs[i];
                outputs[output.slot].setVoltage((float)(output.buffer[position] / zeroDBFS));
            }
            csound.advance();
            return;
        }
    }

    if (unretired && loader.retire(unretired)) {
        unretired = nullptr;
        noteSteady();
    }
    bool atBoundary = !playing || playing->instrument.status() != 0 ||
                      playing->instrument.periodFull();
    if (atBoundary && !fading && !unretired) {
        VelloraPlayerInstance* next = loader.takePending();
        if (next)
            handOver(next, args.sampleRate);
    }
    if (!playing)
        return;

    const bool wasRunning = playing->instrument.status() == 0;
    const bool playingRuns = runSample(*playing, true);
    if (!playingRuns) {
        if (wasRunning) {
            for (Output& output : outputs)
                output.setVoltage(0.f);
            for (int i = 0; i < playing->numberOfPolyOutputs; ++i)
                outputs[playing->usedPolyOutputs[i]].setChannels(0);
            notices.show(PERFORMANCE_ENDED, PERFORMANCE_ENDED_DETAIL);
        }
        if (!fading)
            return;
    }

    if (!fading) {
        const int position = playing->instrument.position();
        const double zeroDBFS = (double)playing->instrument.zeroDBFS();
        for (int i = 0; i < playing->numberOfOutputs; ++i) {
            const VelloraPlayerInstance::SlotBuffer& output = playing->usedOutputs[i];
            outputs[output.slot].setVoltage((float)(output.buffer[position] / zeroDBFS));
        }
        for (int i = 0; i < playing->numberOfPolyOutputs; ++i) {
            int slot = playing->usedPolyOutputs[i];
            outputs[slot].setChannels(playing->voices);
            for (int v = 0; v < playing->voices; ++v)
                outputs[slot].setVoltage((float)sampleAt(*playing, slot, v), v);
        }
        playing->instrument.advance();
        return;
    }

    const bool fadingRuns = runSample(*fading, false);
    double weight = 0.0;
    if (fadeDelay > 0)
        --fadeDelay;
    else
        weight = (double)++fadePosition / fadeLength;
    for (int slot = 0; slot < PLAYER_OUTPUTS; ++slot) {
        const int newVoices = playingRuns ? voicesAt(*playing, slot) : 0;
        const int oldVoices = fadingRuns ? voicesAt(*fading, slot) : 0;
        if (newVoices == 0 && oldVoices == 0 && !outputsUsedBefore[slot])
            continue;
        Output& output = outputs[slot];
        const bool polyphonic = playing->outputVoices[slot] > 0 || fading->outputVoices[slot] > 0;
        const int channels = std::max(1, std::max(newVoices, oldVoices));
        if (polyphonic)
            output.setChannels(channels);
        for (int v = 0; v < channels; ++v) {
            double newValue = v < newVoices ? sampleAt(*playing, slot, v) : 0.0;
            double oldValue = v < oldVoices ? sampleAt(*fading, slot, v) : 0.0;
            output.setVoltage((float)(weight * newValue + (1.0 - weight) * oldValue), v);
        }
    }
    if (playingRuns)
        playing->instrument.advance();
    if (fadingRuns)
        fading->instrument.advance();

    if (fadePosition >= fadeLength) {
        groundOutputsLeft(playing);
        VelloraPlayerInstance* faded = fading;
        fading = nullptr;
        retire(faded);
    }
}

void VelloraPlayerModule::startPending() {
    VelloraPlayerInstance* next = loader.takePending();
    if (next)
        handOver(next, APP->engine->getSampleRate());
}

json_t* VelloraPlayerModule::dataToJson() {
    json_t* rootJ = json_object();
    std::string path = loader.path();
    if (!path.empty())
        json_object_set_new(rootJ, "path", json_string(path.c_str()));
    std::string text = loader.text();
    if (!text.empty())
        json_object_set_new(rootJ, "text", json_stringn(text.data(), text.size()));
    json_object_set_new(rootJ, "slots", loader.slotTableJson());
    json_object_set_new(rootJ, "reloadOnSave", json_boolean(loader.reloadOnSave()));

    VelloraPlayerPanelState state = loader.panelState(playingGeneration.load());
    if (state.description) {
        const VelloraPlayerDescription& description = *state.description;
        json_object_set_new(rootJ, "width", json_integer(description.width));
        json_t* valuesJ = json_object();
        for (size_t i = 0; i < description.controls.size(); ++i) {
            int slot = description.slotOfControl[i];
            if (slot >= 0 && description.controls[i].isParameter)
                json_object_set_new(valuesJ, description.controls[i].channel.c_str(),
                                    json_real(params[slot].getValue()));
        }
        json_object_set_new(rootJ, "values", valuesJ);
    }
    return rootJ;
}

void VelloraPlayerModule::dataFromJson(json_t* rootJ) {
    VelloraPatchData data = velloraReadPatchData(rootJ, VelloraPlayerLoader::maxTextBytes);
    if (data.slots)
        loader.setSlotTable(data.slots);
    loader.setSavedValues(data.values);
    if (data.hasReloadOnSave)
        loader.setReloadOnSave(data.reloadOnSave);
    if (!data.path.empty() || data.hasText)
        loader.loadFromPatch(data.path, data.text, data.textTooLarge);
}
