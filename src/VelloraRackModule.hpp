// The module: one Csound instance per module, compiled from the plug-in's instrument file, fed and
// read sample by sample through its audio channels and once per control period through its
// control channels.
#pragma once
#include "HostDifferences.hpp"
#include "InstrumentDescription.hpp"
#include "ModuleNotice.hpp"
#include "plugin.hpp"

#include <csound/csound.hpp>

#include <cstdarg>
#include <vector>

/// Csound's message callback: writes the formatted message to standard output, unchanged.
void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments);

/// Host parameter n is the n-th control of `controls` whose `isParameter` is set, input n the
/// n-th "cvinput" control, output n the n-th "cvoutput" control, light n the n-th "light"
/// control. The panel counts in the same order.
struct VelloraRackModule : VelloraHostModule {
    /// The module's Csound instance. Owned.
    Csound* csound = NULL;
    /// One per entry of `audioOutputChannels`: Csound's buffer of that audio channel, ksmps
    /// samples long (not owned), or `silentSamples` when Csound gave no buffer.
    std::vector<MYFLT*> audioOutputBuffers;
    /// One per entry of `audioInputChannels`: Csound's buffer of that audio channel (not owned),
    /// or `discardedSamples` when Csound gave no buffer.
    std::vector<MYFLT*> audioInputBuffers;
    /// Samples per control period; set by a successful compile.
    int ksmps = 0;
    /// The compile's result, later that of the last control period; non-zero stops processing.
    int csoundStatus = 0;
    /// Position of the current sample within the control period.
    int ksmpsIndex = 0;
    /// Csound's full-scale amplitude; output samples are divided by it.
    float zeroDBFS = 1.f;
    int numberOfLights = 0;
    /// The instrument file's controls, in line order. Never changes after construction; the
    /// panel reads it from the interface thread.
    std::vector<VelloraControl> controls;
    std::vector<VelloraControl> audioOutputChannels;
    std::vector<VelloraControl> audioInputChannels;

    /// ksmps zeros, read by output ports whose channel Csound refused.
    std::vector<MYFLT> silentSamples;
    /// ksmps samples, written and never read, for input ports whose channel Csound refused.
    std::vector<MYFLT> discardedSamples;
    /// Set by the control period that ended the performance: the next call grounds the outputs.
    bool outputsToSilence = false;
    /// Hz: the host's rate that the instance was made with.
    float csoundSampleRate = 0.f;
    /// Why the module is silent, for the panel: set when the compile fails or the performance
    /// ends, empty while it runs. Written on the engine thread, read on the interface thread.
    VelloraNoticeBoard notices;

    VelloraRackModule();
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
    /// Creates the instance at the engine's rate and compiles the instrument file into
    /// csoundStatus, with Csound's messages passed on and its errors kept for the notice.
    void compileInstrument();
    /// After compileInstrument and with the channel lists set: binds the ports and gives the
    /// channels their initial values, or reports a failed compile.
    void startInstrument();
    /// Shows why the performance that just ended stopped; allocates nothing.
    void showPerformanceEnded();
};
