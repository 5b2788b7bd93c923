// The module: one Csound instance per module, compiled from the plug-in's instrument file, fed and
// read sample by sample through its audio channels and once per control period through its
// control channels.
#pragma once
#include "CsoundInstrument.hpp"
#include "HostDifferences.hpp"
#include "InstrumentCore.hpp"
#include "InstrumentDescription.hpp"
#include "ModuleNotice.hpp"
#include "plugin.hpp"

#include <csound/csound.hpp>

#include <cstdint>
#include <memory>
#include <vector>

/// Host parameter n is the n-th control of `controls` whose `isParameter` is set, input n the
/// n-th "cvinput" control, output n the n-th "cvoutput" control, light n the n-th "light"
/// control. The panel counts in the same order.
struct VelloraRackModule : VelloraHostModule {
    /// The module's Csound instance: the one `instrument` owns, so owned by the module. Replaced
    /// by a rate change.
    Csound* csound = NULL;
    /// One pointer per entry of `audioOutputChannels` to its channel's buffer, ksmps samples
    /// long (a polyphonic port's: its first voice's). The array is owned, the buffers are
    /// Csound's. Null until a successful compile.
    MYFLT** audioOutputBuffers = NULL;
    /// The same for `audioInputChannels`.
    MYFLT** audioInputBuffers = NULL;
    /// Samples per control period; 0 until a successful compile.
    int32_t ksmps = 0;
    /// The compile's result, later that of the last period performed: non-zero means silent.
    /// The instrument keeps its status here.
    int32_t csoundStatus = 0;
    /// Position of the current sample within the control period. The instrument keeps its
    /// position here.
    int32_t ksmpsIndex = 0;
    /// Csound's full-scale amplitude.
    float zeroDBFS = 1.f;
    int32_t numberOfLights = 0;
    /// The instrument file's controls, in line order. Never changes after construction; the
    /// panel reads it from the interface thread.
    std::vector<VelloraControl> controls;
    /// What the reader left out of `controls` to keep the panel within its limits; the panel
    /// shows it. Never changes after construction.
    std::vector<std::string> limitNotices;
    std::vector<VelloraControl> audioOutputChannels;
    std::vector<VelloraControl> audioInputChannels;

    /// The module's Csound instance and the channels it shares with the host. Owned; never null
    /// once constructed, replaced by a rate change.
    std::unique_ptr<VelloraCsoundInstrument> instrument;
    /// Moves the instrument's samples and periods through the host indices of `controls`.
    VelloraInstrumentCore core;
    /// Set by the control period that ended the performance: the next call grounds the outputs.
    bool outputsToSilence = false;
    /// Why the module is silent, for the panel: set when the compile fails or the performance
    /// ends, empty while it runs. Written on the engine thread, read on the interface thread.
    VelloraNoticeBoard notices;

    VelloraRackModule();
    /// Releases the buffer arrays (the buffers are Csound's), then the instance.
    ~VelloraRackModule() override;

    /// Moves one sample each way; every ksmps calls, performs one control period first and then
    /// sends the parameters and reads the lights.
    void process(const ProcessArgs& args) override;

    /// The whole set-up: the instance, the control list and the host's parameters, ports and
    /// lights. Called once, by the constructor.
    void createAndCompileCsound();
    /// Re-creates the instance at the engine's rate as set-up makes it, keeping the control list,
    /// the host's parameters, ports and lights and their values; the score starts again. Nothing
    /// happens when the instance already has that rate. Runs on the engine thread between two
    /// process calls.
    void followEngineSampleRate() override;

private:
    /// Creates the instrument at the engine's rate and sets up the notice for its compile.
    void compileInstrument();
    /// After compileInstrument and with the channel lists set: binds the ports and gives the
    /// channels their initial values, or reports a failed compile; then sets the members above
    /// from the instance.
    void startInstrument();
    /// Points the buffer arrays at the instance's buffers, or empties them after a failed
    /// compile.
    void fillBufferArrays();
    /// Shows why the performance that just ended stopped; allocates nothing.
    void showPerformanceEnded();
    /// The slow part of process: a full period, a silent module, the sample after the end.
    void processAtBoundary();
};
