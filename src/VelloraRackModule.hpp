// The module: one Csound instance per module, compiled from the plug-in's instrument file, fed and
// read sample by sample through its audio channels and once per control period through its
// control channels.
#pragma once
#include "CsoundInstrument.hpp"
#include "HostDifferences.hpp"
#include "InstrumentDescription.hpp"
#include "ModuleNotice.hpp"
#include "plugin.hpp"

#include <csound/csound.hpp>

#include <memory>
#include <vector>

/// Host parameter n is the n-th control of `controls` whose `isParameter` is set, input n the
/// n-th "cvinput" control, output n the n-th "cvoutput" control, light n the n-th "light"
/// control. The panel counts in the same order.
struct VelloraRackModule : VelloraHostModule {
    /// The module's Csound instance and the channels it shares with the host. Owned; never null
    /// once constructed, replaced by a rate change.
    std::unique_ptr<VelloraCsoundInstrument> instrument;
    int numberOfLights = 0;
    /// The instrument file's controls, in line order. Never changes after construction; the
    /// panel reads it from the interface thread.
    std::vector<VelloraControl> controls;
    /// What the reader left out of `controls` to keep the panel within its limits; the panel
    /// shows it. Never changes after construction.
    std::vector<std::string> limitNotices;
    std::vector<VelloraControl> audioOutputChannels;
    std::vector<VelloraControl> audioInputChannels;

    /// Voices of the period being output: the channel count of every polyphonic output. The
    /// largest count that the polyphonic inputs carried while that period's input came in, at
    /// least 1 and at most the smallest poly() of the file; that smallest when no input is
    /// polyphonic.
    int voices = 1;

    /// Set by the control period that ended the performance: the next call grounds the outputs.
    bool outputsToSilence = false;
    /// Why the module is silent, for the panel: set when the compile fails or the performance
    /// ends, empty while it runs. Written on the engine thread, read on the interface thread.
    VelloraNoticeBoard notices;

    VelloraRackModule();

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
    /// A mono port: its host index and its channel's buffer (not owned).
    struct MonoPort {
        int port;
        MYFLT* buffer;
    };
    /// A polyphonic port: its host index and one buffer per voice, voice v's at v - 1.
    struct PolyPort {
        int port;
        std::vector<MYFLT*> buffers;
    };
    /// A parameter sent or a light read after every period, in control order.
    struct ControlExchange {
        /// The control's channel name, inside `controls`.
        const char* channel;
        /// The host parameter's or light's index.
        int index;
        bool isParameter;
    };

    /// Creates the instrument at the engine's rate and sets up the notice for its compile.
    void compileInstrument();
    /// After compileInstrument and with the channel lists set: binds the ports and gives the
    /// channels their initial values, or reports a failed compile.
    void startInstrument();
    /// Shows why the performance that just ended stopped; allocates nothing.
    void showPerformanceEnded();

    /// Zero volts on every output, and one channel on the polyphonic ones.
    void groundOutputs();
    /// The voice count of the period about to be performed, from the inputs it has gathered.
    int nextVoices();
    /// Moves one sample of every polyphonic port.
    void processPolyPorts(int index, double zeroDBFS);

    /// Laid out once from `controls`, so that the walk after each period touches only these.
    std::vector<ControlExchange> exchanges;
    /// The instrument's buffers of every port, bound at set-up and again after a rate change.
    std::vector<MonoPort> monoInputs;
    std::vector<MonoPort> monoOutputs;
    std::vector<PolyPort> polyInputs;
    std::vector<PolyPort> polyOutputs;
    bool hasPolyPorts = false;
    /// Polyphonic ports or a voice instrument: the voice count is kept up each period.
    bool polyphonic = false;
    /// The smallest poly() of the file's ports; 1 without any.
    int mostVoices = 1;
    /// The largest channel count the polyphonic inputs carried since the last period.
    int periodChannels = 0;
    /// The voice count that set-up and a rate change start with.
    int firstVoices() const { return polyInputs.empty() ? mostVoices : 1; }
};
