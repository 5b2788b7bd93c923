#include "InstrumentCore.hpp"
#include "HostIndices.hpp"

#include <cmath>
#include <cstring>
#include <iostream>

void VelloraInstrumentCore::reportDescription(const std::string& source,
                                              const std::vector<VelloraControl>& controls) {
    for (const VelloraControl& control : controls) {
        if (control.poly != 0 && control.polyAsked != control.poly) {
            std::cout << source << ": poly(" << control.polyAsked << ") of the " << control.type
                      << " \"" << control.channel << "\" is outside 1 to 16: the port has "
                      << control.poly << (control.poly == 1 ? " channel" : " channels")
                      << std::endl;
        }
    }
    for (const std::string& collision : VelloraParser::getChannelCollisions(controls)) {
        std::cout << source << ": " << collision << std::endl;
    }
}

void VelloraInstrumentCore::bind(VelloraCsoundInstrument& instrument,
                                 const std::vector<VelloraControl>& controls,
                                 const std::vector<int>& hostIndex, const std::string& source,
                                 int numberOfOutputs) {
    csound = &instrument;
    zeroDBFS = (double)instrument.zeroDBFS();
    exchanges.clear();
    monoInputs.clear();
    monoOutputs.clear();
    polyInputs.clear();
    polyOutputs.clear();
    outputTaps.clear();
    outputUse.assign(numberOfOutputs, PortUse{-1, false});
    bool hasPolyPorts = false;
    mostVoices = 1;

    // Outputs before inputs, as Csound is asked for them at set-up. A channel Csound refuses (a
    // name the instrument already uses for a control channel, or an empty one) leaves its port on
    // a scratch buffer: silent out, ignored in.
    for (int pass = 0; pass < 2; ++pass) {
        const VelloraSlotKind wanted = pass == 0 ? SLOT_OUTPUT : SLOT_INPUT;
        for (size_t i = 0; i < controls.size(); ++i) {
            const VelloraControl& control = controls[i];
            const int port = hostIndex[i];
            if (port < 0 || velloraSlotKind(control) != wanted) {
                continue;
            }
            const bool input = wanted == SLOT_INPUT;
            if (control.mainChannel > 0) {
                MYFLT* buffer = input ? instrument.mainInput(control.mainChannel)
                                      : instrument.mainOutput(control.mainChannel);
                if (!buffer) {
                    continue;
                }
                // Csound's own audio is VELLORA_VOLTS_AT_FULL_SCALE at full scale, both ways.
                const double volts = VELLORA_VOLTS_AT_FULL_SCALE / zeroDBFS;
                (input ? monoInputs : monoOutputs)
                    .push_back(MonoPort{port, buffer, input ? 1.0 / volts : volts});
                if (!input && port < numberOfOutputs) {
                    outputUse[port] = PortUse{(int)monoOutputs.size() - 1, false};
                }
                continue;
            }
            if (control.poly == 0) {
                // An audio channel carries volts in, and volts times 0dbfs out.
                MonoPort bound = {port,
                                  input ? instrument.audioInput(control.channel)
                                        : instrument.audioOutput(control.channel),
                                  input ? 1.0 : 1.0 / zeroDBFS};
                (input ? monoInputs : monoOutputs).push_back(bound);
                if (!input && port < numberOfOutputs) {
                    outputUse[port] = PortUse{(int)monoOutputs.size() - 1, false};
                }
                continue;
            }
            std::vector<MYFLT*> buffers = input ? instrument.audioInputs(control.channel, control.poly)
                                                : instrument.audioOutputs(control.channel, control.poly);
            PolyPort bound = {port, (int)buffers.size(), -1, {}};
            std::copy(buffers.begin(), buffers.end(), bound.buffers);
            (input ? polyInputs : polyOutputs).push_back(bound);
            if (!input && port < numberOfOutputs) {
                outputUse[port] = PortUse{(int)polyOutputs.size() - 1, true};
            }
            mostVoices = hasPolyPorts ? std::min(mostVoices, control.poly) : control.poly;
            hasPolyPorts = true;
        }
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        const VelloraControl& control = controls[i];
        const VelloraSlotKind kind = velloraSlotKind(control);
        if (hostIndex[i] >= 0 && (kind == SLOT_PARAMETER || kind == SLOT_LIGHT)) {
            exchanges.push_back(
                ControlExchange{control.channel.c_str(), hostIndex[i], kind == SLOT_PARAMETER});
        }
    }

    const std::string voice = VelloraParser::getVoiceInstrument(controls);
    if (!voice.empty() && !instrument.setVoiceInstrument(voice, mostVoices)) {
        std::cout << source << ": voice(\"" << voice << "\") names no instrument of the orchestra"
                  << std::endl;
    }
    polyphonic_ = hasPolyPorts || instrument.voiceInstrumentNumber() != 0;
    // One voice until a polyphonic input says how many.
    voices_ = polyInputs.empty() ? mostVoices : 1;
    periodChannels = 0;
    size_t taps = monoOutputs.size();
    for (const PolyPort& poly : polyOutputs) {
        taps += poly.count;
    }
    outputTaps.reserve(taps);
    tapOutputs();

    // After the audio channels: a control channel of a port's name would make Csound refuse the
    // audio channel.
    for (const VelloraControl& control : controls) {
        // A port of Csound's own audio has a label for a name, not a channel.
        if (control.mainChannel == 0) {
            instrument.setControl(control.channel.c_str(), (double)control.value);
        }
    }
}

void VelloraInstrumentCore::preparePolyPeriod() {
    VelloraCsoundInstrument& instrument = *csound;
    // The period about to be performed is the one whose input has just come in.
    voices_ = polyInputs.empty() ? mostVoices : std::min(std::max(periodChannels, 1), mostVoices);
    periodChannels = 0;
    instrument.setVoices(voices_);
    if (outputTaps.size() != monoOutputs.size() + (size_t)voices_ * polyOutputs.size()) {
        tapOutputs();
    }
    // A mono cable reaches every voice, as getPolyVoltage reads a port. Of a voice instrument's
    // voices only those that have played read their channels (one may be in its release);
    // without one, the orchestra may read any of them.
    const bool byVoice = instrument.voiceInstrumentNumber() != 0;
    for (PolyPort& poly : polyInputs) {
        if (poly.monoRunStart >= 0) {
            copyMonoRun(poly, instrument.ksmps(),
                        byVoice ? std::min(poly.count, instrument.voicesStarted()) : poly.count);
            poly.monoRunStart = 0;
        }
    }
}

namespace {

/// Whether any sample of `buffer` was not finite; those become 0.
bool clearNonFinite(MYFLT* buffer, int samples) {
    bool found = false;
    for (int i = 0; i < samples; ++i) {
        if (!std::isfinite(buffer[i])) {
            buffer[i] = 0.0;
            found = true;
        }
    }
    return found;
}

} // namespace

void VelloraInstrumentCore::clearNonFiniteOutputs() {
    const int samples = csound->ksmps();
    bool found = false;
    for (const MonoPort& output : monoOutputs) {
        found = clearNonFinite(output.buffer, samples) || found;
    }
    for (const PolyPort& poly : polyOutputs) {
        for (int v = 0; v < voices_ && v < poly.count; ++v) {
            found = clearNonFinite(poly.buffers[v], samples) || found;
        }
    }
    nonFinite_ = nonFinite_ || found;
}

void VelloraInstrumentCore::tapOutputs() {
    outputTaps.clear();
    for (const MonoPort& output : monoOutputs) {
        outputTaps.push_back(OutputTap{output.port, 0, output.buffer, output.scale});
    }
    for (const PolyPort& poly : polyOutputs) {
        for (int v = 0; v < voices_ && v < poly.count; ++v) {
            outputTaps.push_back(OutputTap{poly.port, v, poly.buffers[v], 1.0 / zeroDBFS});
        }
    }
}

void VelloraInstrumentCore::copyMonoRun(PolyPort& poly, int end, int voices) {
    const MYFLT* first = poly.buffers[0];
    const size_t bytes = (size_t)(end - poly.monoRunStart) * sizeof(MYFLT);
    for (int v = 1; v < voices; ++v)
        std::memcpy(poly.buffers[v] + poly.monoRunStart, first + poly.monoRunStart, bytes);
    poly.monoRunStart = -1;
}

void VelloraInstrumentCore::groundOutputs(engine::Module& module) {
    for (engine::Output& output : module.outputs) {
        output.setVoltage(0.f);
    }
    for (const PolyPort& poly : polyOutputs) {
        module.outputs[poly.port].setChannels(0);
    }
}

bool VelloraInstrumentCore::usesLight(int light) const {
    for (const ControlExchange& exchange : exchanges) {
        if (!exchange.isParameter && exchange.index == light) {
            return true;
        }
    }
    return false;
}
