// What both modules do with a compiled instrument: bind its controls to the module's host indices
// and move its samples and periods. The per-folder module binds with the indices counted in line
// order, the player with its slot table; each only composes the steps below, so there is one
// per-sample path. The tables are laid out off the engine thread; the engine thread only copies
// numbers through the pointers they hold.
#pragma once
#include "CsoundInstrument.hpp"
#include "InstrumentDescription.hpp"
#include "plugin.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

class VelloraInstrumentCore {
public:
    /// Lays out the tables of `instrument`, which has compiled, for `controls`: control i takes
    /// host index `hostIndex[i]` among its kind (-1: none). Binds the audio channels, names a
    /// voice instrument (saying on standard output, with `source`, when it names nothing), starts
    /// the voice count and gives every control's channel its value. The module has
    /// `numberOfOutputs` outputs. The instrument must outlive the binding; `controls` too, since
    /// the tables point at their channel names.
    void bind(VelloraCsoundInstrument& instrument, const std::vector<VelloraControl>& controls,
              const std::vector<int>& hostIndex, const std::string& source, int numberOfOutputs);

    /// Says on standard output, with `source`, what in `controls` cannot work as written: a
    /// poly() outside 1 to 16, and the numbered channels of a polyphonic port that other
    /// controls also use.
    static void reportDescription(const std::string& source,
                                  const std::vector<VelloraControl>& controls);

    /// The instrument bound; null before bind.
    VelloraCsoundInstrument* instrument() const { return csound; }
    /// Polyphonic ports or a voice instrument: the voice count is kept up each period.
    bool polyphonic() const { return polyphonic_; }
    /// Voices of the period being output.
    int voices() const { return voices_; }

    // The engine thread: nothing below allocates or takes a lock.

    /// The instrument runs and the next sample lies inside the period: moveSample alone serves it.
    bool insidePeriod() const { return csound->status() == 0 && !csound->periodFull(); }
    /// One sample each way at the current position, then on to the next. Inline: most samples
    /// are nothing else.
    void moveSample(engine::Module& module) {
        VelloraCsoundInstrument& instrument = *csound;
        moveSampleAt(module, instrument.position());
        instrument.advance();
    }
    /// One sample each way at position `index`, for an owner that holds the position itself and
    /// moves it on.
    void moveSampleAt(engine::Module& module, int index) {
        if (polyphonic_) {
            moveInputs(module, index);
            moveOutputs(module, index);
        } else {
            // Mono ports only: the same as moveInputs and moveOutputs, without their poly lists.
            for (const MonoPort& input : monoInputs)
                input.buffer[index] = (double)module.inputs[input.port].getVoltage() * input.scale;
            for (const MonoPort& output : monoOutputs)
                module.outputs[output.port].setVoltage(volts(output.buffer[index], output.scale));
        }
    }
    /// At a full period: sets the voices from the input it gathered, performs the period and,
    /// when it went on, sends the parameters and (with `readLights`) reads the lights in control
    /// order. False when the performance has ended.
    bool performPeriod(engine::Module& module, bool readLights) {
        VelloraCsoundInstrument& instrument = *csound;
        if (polyphonic_)
            preparePolyPeriod();
        const int status = instrument.performPeriod();
        if (status != 0)
            return false;
        for (const ControlExchange& exchange : exchanges) {
            if (exchange.isParameter)
                instrument.setControl(exchange.channel,
                                      (double)module.params[exchange.index].getValue());
            else if (readLights)
                module.lights[exchange.index].value = (float)instrument.control(exchange.channel);
        }
        return true;
    }
    /// Every input's sample at position `index`, into the instrument.
    void moveInputs(engine::Module& module, int index) {
        for (const MonoPort& input : monoInputs)
            input.buffer[index] = (double)module.inputs[input.port].getVoltage() * input.scale;
        for (PolyPort& poly : polyInputs)
            movePolyInput(module.inputs[poly.port], poly, index);
    }
    /// Every output's sample at position `index`, out to the module.
    void moveOutputs(engine::Module& module, int index) {
        const int voices = voices_;
        for (const PolyPort& poly : polyOutputs) {
            engine::Output& output = module.outputs[poly.port];
            // The count changes only at a period, or when a cable has just been plugged in.
            if (output.getChannels() != voices)
                output.setChannels(voices);
        }
        for (const OutputTap& tap : outputTaps)
            module.outputs[tap.port].setVoltage(volts(tap.buffer[index], tap.scale), tap.voice);
    }
    /// True once, at the first period after the outputs were sent a sample that is not a finite
    /// number (NaN, or an infinity): they put out 0 V in its place.
    bool takeNonFiniteNews() {
        const bool news = nonFinite_ && !nonFiniteTold_;
        nonFiniteTold_ = nonFiniteTold_ || news;
        return news;
    }
    /// Puts 0 in place of every sample of the period just performed that is not a finite number.
    /// The outputs need it only for a period performed without the core: moveSample and
    /// moveOutputs put out 0 V for such a sample as they send it.
    void clearNonFiniteOutputs();
    /// Zero volts on every output of the module, and no voices on the polyphonic ones bound.
    void groundOutputs(engine::Module& module);

    // Per output, for a module that mixes two instruments (the player's crossfade).

    /// How many voices the instrument puts out on `port`: its voices on a polyphonic port, 1 on
    /// a mono one, 0 where it has none.
    int voicesAt(int port) const {
        const PortUse& use = outputUse[port];
        return use.poly ? voices_ : use.entry >= 0 ? 1 : 0;
    }
    bool polyphonicAt(int port) const { return outputUse[port].poly; }
    /// Voice `voice`'s sample on `port` at the current position, in volts.
    double sampleAt(int port, int voice) const {
        const PortUse& use = outputUse[port];
        const MYFLT* buffer =
            use.poly ? polyOutputs[use.entry].buffers[voice] : monoOutputs[use.entry].buffer;
        const double scale = use.poly ? 1.0 / zeroDBFS : monoOutputs[use.entry].scale;
        const double value = buffer[csound->position()] * scale;
        return std::isfinite((float)value) ? value : 0.0;
    }
    /// Whether a light control is bound to host light `light`.
    bool usesLight(int light) const;

private:
    /// A mono port: its host index, its channel's buffer (not owned) and the factor between the
    /// two: volts per unit of the buffer for an output, units per volt for an input.
    struct MonoPort {
        int port;
        MYFLT* buffer;
        double scale;
    };
    /// A polyphonic port: its host index and one buffer per voice, voice v's at v.
    struct PolyPort {
        int port;
        int count;
        /// An input's samples since this position came from a mono cable, which reaches every
        /// voice: only voice 1's buffer takes them, and the period copies them to the voices that
        /// may read them. -1 while polyphonic.
        int monoRunStart;
        MYFLT* buffers[16];
    };
    /// A parameter sent or a light read after every period, in control order.
    struct ControlExchange {
        /// The control's channel name, inside the bound controls.
        const char* channel;
        /// The host parameter's or light's index.
        int index;
        bool isParameter;
    };
    /// One channel of an output and the buffer it carries: a mono port's, or one voice of a
    /// polyphonic port while that voice is out.
    struct OutputTap {
        int port;
        int voice;
        const MYFLT* buffer;
        /// Volts per unit of the buffer.
        double scale;
    };
    /// Which table entry serves a host output: -1 for none.
    struct PortUse {
        int entry;
        bool poly;
    };

    /// A sample in volts as a port takes it; 0 for one that is not a finite number (also after
    /// the cast: a finite double beyond float's range), which sets the news. Checked here, on the
    /// value already in a register, rather than by a pass over the period's buffers.
    float volts(MYFLT sample, double scale) {
        const float value = (float)(sample * scale);
        if (std::isfinite(value))
            return value;
        nonFinite_ = true;
        return 0.f;
    }
    /// Before a period of a polyphonic instrument: the voice count from the input it gathered,
    /// and the mono runs copied to the voices that read them.
    void preparePolyPeriod();
    /// Lays out outputTaps for the voices out now; allocates nothing after bind.
    void tapOutputs();
    void movePolyInput(engine::Input& input, PolyPort& poly, int index) {
        const int channels = input.getChannels();
        // A mono cable counts as one voice, which the period's count is at least anyway.
        if (channels == 1) {
            if (poly.monoRunStart < 0)
                poly.monoRunStart = index;
            poly.buffers[0][index] = (double)input.getVoltage(0);
            return;
        }
        periodChannels = std::max(periodChannels, channels);
        if (poly.monoRunStart >= 0)
            copyMonoRun(poly, index, poly.count);
        // The engine has set the channels above a cable's count to 0 V.
        for (int v = 0; v < poly.count; ++v)
            poly.buffers[v][index] = (double)input.getVoltage(v);
    }
    /// Copies voice 1's samples of the mono run that ends before `end` to voices 2 to `voices`.
    static void copyMonoRun(PolyPort& poly, int end, int voices);

    VelloraCsoundInstrument* csound = NULL;
    /// The instrument's full scale: an audio channel's port puts it out as 1 V.
    double zeroDBFS = 1.0;
    std::vector<ControlExchange> exchanges;
    std::vector<MonoPort> monoInputs;
    std::vector<MonoPort> monoOutputs;
    std::vector<PolyPort> polyInputs;
    std::vector<PolyPort> polyOutputs;
    std::vector<OutputTap> outputTaps;
    std::vector<PortUse> outputUse;
    bool polyphonic_ = false;
    /// The smallest poly() of the bound ports; 1 without any.
    int mostVoices = 1;
    int voices_ = 1;
    /// The most channels the polyphonic inputs carried since the last period.
    int periodChannels = 0;
    bool nonFinite_ = false;
    bool nonFiniteTold_ = false;
};
