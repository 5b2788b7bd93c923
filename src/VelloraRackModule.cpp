#include "VelloraRackModule.hpp"
#include "VelloraRackWidget.hpp"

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

void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments) {
    vprintf(format, arguments);
}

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

    controls = VelloraParser::getVelloraControlVector(instrumentPath());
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

    startInstrument();
}

void VelloraRackModule::followEngineSampleRate() {
    if (APP->engine->getSampleRate() == instrument->sampleRate()) {
        return;
    }
    // The buffer pointers go with the instance that owns the buffers.
    audioInputBuffers.clear();
    audioOutputBuffers.clear();
    outputsToSilence = false;
    // Silent until the new instance has performed its first period, or for good if it fails.
    for (Output& output : outputs) {
        output.setVoltage(0.f);
    }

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
    for (const VelloraControl& output : audioOutputChannels) {
        audioOutputBuffers.push_back(instrument->audioOutput(output.channel));
    }
    for (const VelloraControl& input : audioInputChannels) {
        audioInputBuffers.push_back(instrument->audioInput(input.channel));
    }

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

void VelloraRackModule::process(const ProcessArgs& args) {
    VelloraCsoundInstrument& csound = *instrument;
    if (csound.status() != 0) {
        if (outputsToSilence) {
            for (Output& output : outputs) {
                output.setVoltage(0.f);
            }
            outputsToSilence = false;
        }
        return;
    }

    if (csound.periodFull()) {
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
    for (size_t i = 0; i < audioInputBuffers.size(); ++i) {
        audioInputBuffers[i][index] = (double)inputs[i].getVoltage();
    }
    const double zeroDBFS = (double)csound.zeroDBFS();
    for (size_t i = 0; i < audioOutputBuffers.size(); ++i) {
        outputs[i].setVoltage((float)(audioOutputBuffers[i][index] / zeroDBFS));
    }
    csound.advance();
}

Model* modelVelloraRack = createModel<VelloraRackModule, VelloraRackWidget>("Demo");
