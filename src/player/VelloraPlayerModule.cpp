/*
 * Carries audio, inputs and MIDI between Rack's ports and a Csound instance sample by sample, and
 * crossfades to a newer instance when the loader has one. process() takes the new instance at a
 * period boundary, handOver() keeps the old one as the fading instance, and the two are mixed
 * until retire() sends the old one back to the worker. The instance pointers and fade counters are
 * plain variables that belong to the engine thread; the panel reads the atomics and the notice
 * board instead. In process() a further hand-over waits while an instance is still fading or could
 * not yet be queued for retirement.
 */
#include "VelloraPlayerModule.hpp"
#include "VelloraPatchData.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char* const PERFORMANCE_ENDED = "Csound performance ended";
const char* const PERFORMANCE_ENDED_DETAIL =
    "the score is over; keep the instrument on with i1 0 z";

} // namespace

VelloraPlayerModule::VelloraPlayerModule()
    : loader(APP->engine->getSampleRate()), playingGeneration(0), scoreEndedAt(-1.0) {
    config(PLAYER_PARAMETERS, PLAYER_INPUTS, PLAYER_OUTPUTS, PLAYER_LIGHTS);
    // Kept made, so that the engine thread shows it without allocating.
    notices.show(VELLORA_NON_FINITE_HEADING, VELLORA_NON_FINITE_DETAIL);
    notices.clear();
    notices.reserve(std::strlen(PERFORMANCE_ENDED), std::strlen(PERFORMANCE_ENDED_DETAIL));
}

VelloraPlayerModule::~VelloraPlayerModule() {
    // `steady` is not deleted: it is only a second pointer to `playing`.
    delete playing;
    delete fading;
    delete unretired;
}

void VelloraPlayerModule::followEngineSampleRate() {
    loader.setSampleRate(APP->engine->getSampleRate());
}

void VelloraPlayerModule::retire(VelloraPlayerInstance* instance) {
    // When the queue is full the instance stays here. noteSteady() then makes `steady` null, so
    // each process() call takes the long path and offers the instance again.
    if (!loader.retire(instance))
        unretired = instance;
    noteSteady();
}

void VelloraPlayerModule::noteSteady() {
    steady = playing && !fading && !unretired ? playing : nullptr;
}

void VelloraPlayerModule::groundOutputsLeft(const VelloraPlayerInstance* after) {
    // Compares with the slots noted last time and then overwrites them, so during a crossfade it
    // must wait until the old instance has faded out.
    for (int slot = 0; slot < PLAYER_OUTPUTS; ++slot) {
        const bool used = after && after->core.voicesAt(slot) > 0;
        if (outputsUsedBefore[slot] && !used) {
            outputs[slot].setVoltage(0.f);
            outputs[slot].setChannels(1);
        } else if (used && !after->core.polyphonicAt(slot)) {
            // A mono port where a polyphonic one was.
            outputs[slot].setChannels(1);
        }
        outputsUsedBefore[slot] = used;
    }
}

void VelloraPlayerModule::handOver(VelloraPlayerInstance* next, float sampleRate) {
    // NaN marks a slot that the new instance has no value for; the parameter then stays where it
    // is.
    for (int slot = 0; slot < PLAYER_PARAMETERS; ++slot)
        if (!std::isnan(next->valuesToApply[slot]))
            params[slot].value = next->valuesToApply[slot];
    for (int slot = 0; slot < PLAYER_LIGHTS; ++slot)
        if (!next->core.usesLight(slot))
            lights[slot].value = 0.f;

    VelloraPlayerInstance* old = playing;
    playing = next;
    // An instance whose performance has ended has nothing to fade, so it is retired at once and
    // the outputs it leaves are grounded now.
    if (old && old->instrument.status() == 0) {
        fading = old;
        // The new instance's outputs mean something once it has performed its first period.
        fadeDelay = next->instrument.ksmps();
        fadePosition = 0;
        // 480 samples at 48 kHz. At least 1, because the mix divides by it.
        fadeLength = std::max(1, (int)std::lround(fadeSeconds * sampleRate));
    } else {
        if (old)
            retire(old);
        groundOutputsLeft(next);
    }
    outputsToSilence = false;
    noteSteady();
    notices.clear();
    scoreEndedAt.store(-1.0, std::memory_order_relaxed);
    // Stored last with release order: the panel loads the generation before scoreEndedAt, so it
    // cannot pair the new generation with the old instance's end time.
    playingGeneration.store(next->generation, std::memory_order_release);
}

bool VelloraPlayerModule::runSample(VelloraPlayerInstance& instance, bool sendLights) {
    if (instance.instrument.status() != 0)
        return false;
    if (instance.instrument.periodFull() && !instance.core.performPeriod(*this, sendLights))
        return false;
    if (instance.core.takeNonFiniteNews())
        notices.show(VELLORA_NON_FINITE_HEADING, VELLORA_NON_FINITE_DETAIL);
    instance.core.moveInputs(*this, instance.instrument.position());
    return true;
}

void VelloraPlayerModule::process(const ProcessArgs& args) {
    // Most samples: one instance, inside its period.
    VelloraPlayerInstance* current = steady;
    if (current && current->core.insidePeriod()) {
        current->core.moveSample(*this);
        return;
    }

    if (unretired && loader.retire(unretired)) {
        unretired = nullptr;
        noteSteady();
    }
    // Between boundaries the pending instance stays in the mailbox, so the instance playing
    // finishes the period it is in.
    bool atBoundary = !playing || playing->instrument.status() != 0 ||
                      playing->instrument.periodFull();
    if (atBoundary && !fading && !unretired) {
        VelloraPlayerInstance* next = loader.takePending();
        if (next)
            handOver(next, args.sampleRate);
    }
    midiInput.passTo(playing ? &playing->instrument : nullptr, velloraProcessFrame(args));
    if (!playing)
        return;

    // Read before runSample(), which may end the performance. The pair of flags is true then false
    // on one call only, so the end is announced once.
    const bool wasRunning = playing->instrument.status() == 0;
    const bool playingRuns = runSample(*playing, true);
    if (!playingRuns) {
        if (wasRunning) {
            scoreEndedAt.store(playing->instrument.performedSeconds(), std::memory_order_relaxed);
            notices.show(PERFORMANCE_ENDED, PERFORMANCE_ENDED_DETAIL);
            if (!fading) {
                // As the per-folder module does: the call whose period ended the performance
                // still sends its sample, and the next one grounds the outputs.
                playing->core.moveSample(*this);
                outputsToSilence = true;
                return;
            }
            // With a fade under way no last sample is sent: the outputs are grounded, then the mix
            // below writes what the fading instance still gives.
            playing->core.groundOutputs(*this);
        } else if (outputsToSilence) {
            playing->core.groundOutputs(*this);
            outputsToSilence = false;
        }
        if (!fading)
            return;
    }

    if (!fading) {
        // runSample() moved the inputs at this same position, so advance() has to come after the
        // outputs are read.
        playing->core.moveOutputs(*this, playing->instrument.position());
        playing->instrument.advance();
        return;
    }

    const bool fadingRuns = runSample(*fading, false);
    double weight = 0.0;
    // With 64 samples to a period at 48 kHz, the weight is 0 for 64 calls, then climbs from 1/480
    // to 480/480 on the 544th.
    if (fadeDelay > 0)
        --fadeDelay;
    else
        weight = (double)++fadePosition / fadeLength;
    const VelloraInstrumentCore& next = playing->core;
    const VelloraInstrumentCore& old = fading->core;
    for (int slot = 0; slot < PLAYER_OUTPUTS; ++slot) {
        const int newVoices = playingRuns ? next.voicesAt(slot) : 0;
        const int oldVoices = fadingRuns ? old.voicesAt(slot) : 0;
        if (newVoices == 0 && oldVoices == 0 && !outputsUsedBefore[slot])
            continue;
        Output& output = outputs[slot];
        const bool polyphonic = next.polyphonicAt(slot) || old.polyphonicAt(slot);
        // From 4 old voices to 1 new one the port keeps 4 channels: the first is mixed and the
        // other three sink to 0 V. At least one channel is written even with no voices.
        const int channels = std::max(1, std::max(newVoices, oldVoices));
        if (polyphonic)
            output.setChannels(channels);
        for (int v = 0; v < channels; ++v) {
            double newValue = v < newVoices ? next.sampleAt(slot, v) : 0.0;
            double oldValue = v < oldVoices ? old.sampleAt(slot, v) : 0.0;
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
        // Cleared before retire(), whose noteSteady() would otherwise still see a fade and leave
        // `steady` null.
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
    // The length is passed because the text may hold zero bytes. Jansson refuses text that is not
    // UTF-8, and the key is then left out.
    if (!text.empty())
        json_object_set_new(rootJ, "text", json_stringn(text.data(), text.size()));
    json_object_set_new(rootJ, "slots", loader.slotTableJson());
    json_object_set_new(rootJ, "reloadOnSave", json_boolean(loader.reloadOnSave()));
    json_object_set_new(rootJ, "midi", midiInput.toJson());

    VelloraPlayerPanelState state = loader.panelState(playingGeneration.load());
    if (state.description) {
        const VelloraPlayerDescription& description = *state.description;
        json_object_set_new(rootJ, "width", json_integer(description.width));
        json_t* valuesJ = json_object();
        for (size_t i = 0; i < description.controls.size(); ++i) {
            // Values are saved by channel name, not by slot number; a control with a negative slot
            // has no parameter to read.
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
    // The table, the saved values and the reload setting go to the loader before the load request,
    // because the worker may start on that request at once.
    if (data.slots)
        loader.setSlotTable(data.slots);
    loader.setSavedValues(data.values);
    if (data.hasReloadOnSave)
        loader.setReloadOnSave(data.reloadOnSave);
    midiInput.fromPatch(json_object_get(rootJ, "midi"));
    if (!data.path.empty() || data.hasText)
        loader.loadFromPatch(data.path, data.text, data.textTooLarge);
}
