#include "VelloraRackModule.hpp"
#include "VelloraRackWidget.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* const COMPILE_FAILED = "Csound could not compile";
const char* const PERFORMANCE_ENDED_DETAIL =
    "the score is over; keep the instrument on with i1 0 z";
/// Room for "Csound performance ended at <seconds> s" with any number of seconds.
const size_t PERFORMANCE_ENDED_HEADING_LENGTH = 96;

std::string instrumentPath() {
    return pluginInstance->path + "/" + pluginInstance->slug + ".csd";
}

int countParameters(const std::vector<VelloraControl>& controls) {
    int count = 0;
    for (const VelloraControl& control : controls) {
        if (control.isParameter) {
            ++count;
        }
    }
    return count;
}

} // namespace

VelloraRackModule::VelloraRackModule() {
    createAndCompileCsound();
    inputs.resize(audioInputChannels.size());
    lights.resize(numberOfLights);
    outputs.resize(audioOutputChannels.size());
    describePorts(audioInputChannels, audioOutputChannels);
    instrument->csound().SetMessageCallback(MessageCallback);
}

void VelloraRackModule::createAndCompileCsound() {
    compileInstrument();

    VelloraWidgetSection section = VelloraParser::readWidgetSection(instrumentPath());
    controls = section.controls;
    limitNotices = section.limitNotices;
    for (const std::string& notice : limitNotices) {
        std::cout << instrumentPath() << ": " << notice << std::endl;
    }
    // Exactly one host parameter per parameter control, so that the host's walks over params and
    // paramQuantities pair each value with its own quantity, however many the file declares.
    config(countParameters(controls), 2, 2, 2);
    int paramId = 0;
    numberOfLights = 0;
    for (const VelloraControl& control : controls) {
        if (control.isParameter) {
            configParam(paramId, control.range[0], control.range[1], control.range[2], "", "", 0.f,
                        1.f, 0.f);
            exchanges.push_back(ControlExchange{control.channel.c_str(), paramId, true});
            ++paramId;
        } else if (control.isLight) {
            exchanges.push_back(ControlExchange{control.channel.c_str(), numberOfLights, false});
        }
        if (control.type == "light") {
            ++numberOfLights;
        }
    }
    audioOutputChannels = VelloraParser::getAudioChannels(controls, "cvoutput");
    audioInputChannels = VelloraParser::getAudioChannels(controls, "cvinput");
    for (const VelloraControl& control : controls) {
        if (control.poly != 0) {
            mostVoices = hasPolyPorts ? std::min(mostVoices, control.poly) : control.poly;
            hasPolyPorts = true;
        }
    }
    for (const std::string& collision : VelloraParser::getChannelCollisions(controls)) {
        std::cout << instrumentPath() << ": " << collision << std::endl;
    }

    startInstrument();
}

void VelloraRackModule::followEngineSampleRate() {
    if (APP->engine->getSampleRate() == instrument->sampleRate()) {
        return;
    }
    // Silent until the new instance has performed its first period, or for good if it fails.
    groundOutputs();
    // The buffer pointers go with the instance that owns the buffers.
    monoInputs.clear();
    monoOutputs.clear();
    polyInputs.clear();
    polyOutputs.clear();
    outputsToSilence = false;

    compileInstrument();
    startInstrument();
    instrument->csound().SetMessageCallback(MessageCallback);
}

void VelloraRackModule::compileInstrument() {
    instrument.reset(new VelloraCsoundInstrument(instrumentPath(), APP->engine->getSampleRate()));
    if (!instrument->compiled()) {
        notices.show(COMPILE_FAILED, instrument->compileError().c_str());
    } else {
        notices.clear();
        notices.reserve(PERFORMANCE_ENDED_HEADING_LENGTH, std::strlen(PERFORMANCE_ENDED_DETAIL));
    }
}

void VelloraRackModule::startInstrument() {
    if (!instrument->compiled()) {
        std::cout << COMPILE_FAILED << std::endl;
        return;
    }

    // A channel Csound refuses (a name the instrument already uses for a control channel, or an
    // empty one) leaves its port on a scratch buffer: silent out, ignored in.
    for (size_t i = 0; i < audioOutputChannels.size(); ++i) {
        const VelloraControl& output = audioOutputChannels[i];
        if (output.poly == 0) {
            monoOutputs.push_back(MonoPort{(int)i, instrument->audioOutput(output.channel)});
        } else {
            polyOutputs.push_back(
                PolyPort{(int)i, instrument->audioOutputs(output.channel, output.poly)});
        }
    }
    for (size_t i = 0; i < audioInputChannels.size(); ++i) {
        const VelloraControl& input = audioInputChannels[i];
        if (input.poly == 0) {
            monoInputs.push_back(MonoPort{(int)i, instrument->audioInput(input.channel)});
        } else {
            polyInputs.push_back(
                PolyPort{(int)i, instrument->audioInputs(input.channel, input.poly)});
        }
    }
    const std::string voice = VelloraParser::getVoiceInstrument(controls);
    if (!voice.empty() && !instrument->setVoiceInstrument(voice, mostVoices)) {
        std::cout << instrumentPath() << ": voice(\"" << voice
                  << "\") names no instrument of the orchestra" << std::endl;
    }
    polyphonic = hasPolyPorts || instrument->voiceInstrumentNumber() != 0;
    voices = firstVoices();
    periodChannels = 0;

    for (const VelloraControl& control : controls) {
        instrument->setControl(control.channel.c_str(), (double)control.value);
    }
}

void VelloraRackModule::showPerformanceEnded() {
    double seconds = instrument->performedSeconds();
    char heading[PERFORMANCE_ENDED_HEADING_LENGTH];
    std::snprintf(heading, sizeof heading,
                  seconds < 1.0 ? "Csound performance ended at %.3f s:"
                                : "Csound performance ended at %.1f s:",
                  seconds);
    notices.show(heading, PERFORMANCE_ENDED_DETAIL);
}

void VelloraRackModule::groundOutputs() {
    for (Output& output : outputs) {
        output.setVoltage(0.f);
    }
    for (const PolyPort& poly : polyOutputs) {
        outputs[poly.port].setChannels(0);
    }
}

int VelloraRackModule::nextVoices() {
    int count = polyInputs.empty() ? mostVoices : std::min(std::max(periodChannels, 1), mostVoices);
    periodChannels = 0;
    return count;
}

void VelloraRackModule::processPolyPorts(int index, double zeroDBFS) {
    for (const PolyPort& poly : polyInputs) {
        Input& input = inputs[poly.port];
        const int channels = input.getChannels();
        periodChannels = std::max(periodChannels, channels);
        // As getPolyVoltage reads a port: a mono cable reaches every voice, and the engine has
        // set the channels above a cable's count to 0 V.
        const size_t voiceCount = poly.buffers.size();
        if (channels == 1) {
            const double voltage = (double)input.getVoltage(0);
            for (size_t v = 0; v < voiceCount; ++v) {
                poly.buffers[v][index] = voltage;
            }
        } else {
            for (size_t v = 0; v < voiceCount; ++v) {
                poly.buffers[v][index] = (double)input.getVoltage((int)v);
            }
        }
    }
    for (const PolyPort& poly : polyOutputs) {
        Output& output = outputs[poly.port];
        output.setChannels(voices);
        for (int v = 0; v < voices; ++v) {
            output.setVoltage((float)(poly.buffers[v][index] / zeroDBFS), v);
        }
    }
}

void VelloraRackModule::process(const ProcessArgs& args) {
    VelloraCsoundInstrument& csound = *instrument;
    if (csound.status() != 0) {
        if (outputsToSilence) {
            groundOutputs();
            outputsToSilence = false;
        }
        return;
    }

    if (csound.periodFull()) {
        if (polyphonic) {
            // The period about to be performed is the one whose input has just come in.
            voices = nextVoices();
            csound.setVoices(voices);
        }
        if (csound.performPeriod() == 0) {
            for (const ControlExchange& exchange : exchanges) {
                if (exchange.isParameter) {
                    csound.setControl(exchange.channel, (double)params[exchange.index].getValue());
                } else {
                    lights[exchange.index].value = (float)csound.control(exchange.channel);
                }
            }
        } else {
            outputsToSilence = true;
            showPerformanceEnded();
        }
    }

    const int index = csound.position();
    for (const MonoPort& input : monoInputs) {
        input.buffer[index] = (double)inputs[input.port].getVoltage();
    }
    const double zeroDBFS = (double)csound.zeroDBFS();
    for (const MonoPort& output : monoOutputs) {
        outputs[output.port].setVoltage((float)(output.buffer[index] / zeroDBFS));
    }
    if (polyphonic) {
        processPolyPorts(index, zeroDBFS);
    }
    csound.advance();
}

Model* modelVelloraRack = createModel<VelloraRackModule, VelloraRackWidget>("Demo");
