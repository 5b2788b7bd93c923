// The player: a module with fixed numbers of parameters, ports and lights that runs whatever
// instrument file it is given, swapping in a new Csound instance at a control-period boundary
// when the file changes, with a short crossfade from the old one.
#pragma once
#include "../HostDifferences.hpp"
#include "../ModuleNotice.hpp"
#include "../plugin.hpp"
#include "VelloraPlayerInstance.hpp"
#include "VelloraPlayerLoader.hpp"
#include "VelloraMidiInput.hpp"

#include <atomic>

struct VelloraPlayerModule : VelloraHostModule {
    /// Compiles off the engine thread and hands instances over. Made with the module.
    VelloraPlayerLoader loader;
    /// The generation of the instance playing, 0 before the first; the panel follows it.
    std::atomic<long> playingGeneration;
    /// Why the instance playing fell silent (its score ended). Written on the engine thread.
    VelloraNoticeBoard notices;
    /// Seconds of audio that the instance playing had performed when its score ended; negative
    /// while it plays. Written on the engine thread.
    std::atomic<double> scoreEndedAt;
    /// Rack's MIDI into the instrument playing, as Csound's MIDI input.
    VelloraMidiInput midiInput;

    VelloraPlayerModule();
    /// Frees the instances it holds once the worker has stopped.
    ~VelloraPlayerModule() override;

    /// Takes a finished instance at a period boundary, runs the instance playing and, during a
    /// hand-over, the one fading out. Allocates nothing and takes no lock.
    void process(const ProcessArgs& args) override;
    void followEngineSampleRate() override;
    /// Plays the file again from the start of its score: the worker compiles it anew, and the
    /// new instance takes over as a reload's does. Any thread but the engine's.
    void restart() { loader.reload(); }
    /// Rack's Initialize: the parameters at their defaults (Rack sets them), the score restarted.
    void onReset() override { restart(); }
    /// For a host that runs the engine only on demand (rack-headless): hands the finished
    /// instance over now, as process() would at its next boundary. Call it only while process()
    /// cannot run.
    void startPending();
    /// Hz: the rate the instance playing runs Csound at; 0 without one. Not for the engine
    /// thread's time: read it while process() cannot run.
    double playingCsoundRate() const { return playing ? playing->instrument.csoundRate() : 0.0; }

    /// "path", "text" (whole files up to 1 MiB), "slots", "width", "values" by channel,
    /// "reloadOnSave" and "midi" (driver, device and channel).
    json_t* dataToJson() override;
    /// Loads the file at "path" when it exists here; otherwise shows "text" and waits for the
    /// user's consent before running it.
    void dataFromJson(json_t* rootJ) override;

    /// Seconds over which the outputs move from the old instance to the new.
    static constexpr float fadeSeconds = 0.01f;

private:
    /// Runs one sample of `instance` with the parameters sent after each period; returns false
    /// once its performance has ended.
    bool runSample(VelloraPlayerInstance& instance, bool sendLights);
    /// Puts out 0 V on one channel on the outputs used before and not by `after` (may be null),
    /// and notes those that `after` uses.
    void groundOutputsLeft(const VelloraPlayerInstance* after);
    void handOver(VelloraPlayerInstance* next, float sampleRate);
    /// Queues an instance for freeing by the worker; keeps it when the queue is full.
    void retire(VelloraPlayerInstance* instance);
    /// Sets `steady` after `playing`, `fading` or `unretired` changed.
    void noteSteady();

    /// Engine thread only. Owned.
    VelloraPlayerInstance* playing = nullptr;
    VelloraPlayerInstance* fading = nullptr;
    /// Waiting for the worker's queue to free a place.
    VelloraPlayerInstance* unretired = nullptr;
    /// The instance playing while it is alone and nothing waits to be retired: most samples then
    /// take one test; null otherwise.
    VelloraPlayerInstance* steady = nullptr;
    /// Samples until the new instance's first period is out, then the fade's progress.
    int fadeDelay = 0;
    int fadePosition = 0;
    int fadeLength = 1;
    /// Output slots that the instance before used; grounded once it has faded out.
    bool outputsUsedBefore[PLAYER_OUTPUTS] = {};
    /// Set by the call whose period ended the performance: the next call grounds the outputs.
    bool outputsToSilence = false;
};

extern Model* modelVelloraPlayer;
