#include "VelloraRackModule.hpp"
#include "CompileMessages.hpp"
#include "VelloraRackWidget.hpp"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Csound's channel-type flags: an audio channel (2) read by the host (output, 32) or written
// by it (input, 16).
const int AUDIO_OUTPUT_CHANNEL = 34;
const int AUDIO_INPUT_CHANNEL = 18;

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

/// Csound loads its opcode libraries with its first live instance and unloads them with its
/// last. Some of them take thread-specific keys on every load and never give them back, so a
/// rack whose modules come and go a few hundred times would crash inside Csound. One idle
/// instance, kept for the life of the process, loads them once.
Csound* createResidentCsound() {
    // Signal handlers and clean-up at exit belong to the host, not to one of its plug-ins.
    csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
    return new Csound();
}

void keepOpcodeLibrariesLoaded() {
    // Never read, so volatile: the pointer must stay in memory for the instance to stay reachable.
    static Csound* volatile resident = createResidentCsound();
    (void)resident;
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
    csound->SetMessageCallback(MessageCallback);
}

VelloraRackModule::~VelloraRackModule() {
    // The arrays go before the instance that owns the buffers they point into.
    std::vector<MYFLT*>().swap(audioInputBuffers);
    std::vector<MYFLT*>().swap(audioOutputBuffers);
    delete csound;
}

void VelloraRackModule::createAndCompileCsound() {
    compileInstrument();

    controls = VelloraParser::getVelloraControlVector(instrumentPath());
    // Exactly one host parameter per parameter control, so that the host's walks over params and
    // paramQuantities pair each value with its own quantity, however many the file declares.
    config(countParameters(controls), 2, 2, 2);
    int paramId = 0;
    for (const VelloraControl& control : controls) {
        if (control.isParameter) {
            configParam(paramId, control.range[0], control.range[1], control.range[2], "", "", 0.f,
                        1.f, 0.f);
            ++paramId;
        }
    }
    numberOfLights = 0;
    for (const VelloraControl& control : controls) {
        if (control.type == "light") {
            ++numberOfLights;
        }
    }
    audioOutputChannels = VelloraParser::getAudioChannels(controls, "cvoutput");
    audioInputChannels = VelloraParser::getAudioChannels(controls, "cvinput");

    startInstrument();
}

void VelloraRackModule::followEngineSampleRate() {
    if (APP->engine->getSampleRate() == csoundSampleRate) {
        return;
    }
    // The buffer pointers go with the instance that owns the buffers.
    audioInputBuffers.clear();
    audioOutputBuffers.clear();
    delete csound;
    csound = NULL;
    ksmps = 0;
    ksmpsIndex = 0;
    zeroDBFS = 1.f;
    outputsToSilence = false;
    // Silent until the new instance has performed its first period, or for good if it fails.
    for (Output& output : outputs) {
        output.setVoltage(0.f);
    }

    compileInstrument();
    startInstrument();
    csound->SetMessageCallback(MessageCallback);
}

void VelloraRackModule::compileInstrument() {
    keepOpcodeLibrariesLoaded();
    csound = new Csound();
    VelloraCompileMessages messages;
    csound->SetHostData(&messages);
    csound->SetMessageCallback(VelloraCompileMessages::receive);
    csound->SetOption("-n");
    csound->SetOption("-d");
    std::string path = instrumentPath();
    csound->SetHostImplementedAudioIO(1, 0);
    csoundSampleRate = APP->engine->getSampleRate();
    std::string sampleRate = "--sample-rate=" + std::to_string(csoundSampleRate);
    csound->SetOption(sampleRate.c_str());
    csoundStatus = csound->Compile(path.c_str());
    csound->SetHostData(NULL);

    if (csoundStatus != 0) {
        notices.show(COMPILE_FAILED, firstCompileError(messages.errors).c_str());
    } else {
        notices.clear();
        notices.reserve(PERFORMANCE_ENDED_HEADING_LENGTH, std::strlen(PERFORMANCE_ENDED_DETAIL));
    }
}

void VelloraRackModule::startInstrument() {
    if (csoundStatus != 0) {
        std::cout << COMPILE_FAILED << std::endl;
        return;
    }

    ksmps = csound->GetKsmps();
    silentSamples.assign(ksmps, 0.0);
    discardedSamples.assign(ksmps, 0.0);
    // A channel Csound refuses (a name the instrument already uses for a control channel, or an
    // empty one) leaves its port on a scratch buffer: silent out, ignored in.
    audioOutputBuffers.assign(audioOutputChannels.size(), NULL);
    audioInputBuffers.assign(audioInputChannels.size(), NULL);
    for (size_t i = 0; i < audioOutputChannels.size(); ++i) {
        csoundGetChannelPtr(csound->GetCsound(), &audioOutputBuffers[i],
                            audioOutputChannels[i].channel.c_str(), AUDIO_OUTPUT_CHANNEL);
        if (audioOutputBuffers[i] == NULL) {
            audioOutputBuffers[i] = silentSamples.data();
        }
    }
    for (size_t i = 0; i < audioInputChannels.size(); ++i) {
        csoundGetChannelPtr(csound->GetCsound(), &audioInputBuffers[i],
                            audioInputChannels[i].channel.c_str(), AUDIO_INPUT_CHANNEL);
        if (audioInputBuffers[i] == NULL) {
            audioInputBuffers[i] = discardedSamples.data();
        }
    }

    for (const VelloraControl& control : controls) {
        csound->SetChannel(control.channel.c_str(), (double)control.value);
    }
    zeroDBFS = (float)csound->Get0dBFS();
}

void VelloraRackModule::showPerformanceEnded() {
    double seconds = (double)csound->GetCurrentTimeSamples() / csound->GetSr();
    char heading[PERFORMANCE_ENDED_HEADING_LENGTH];
    std::snprintf(heading, sizeof heading,
                  seconds < 1.0 ? "Csound performance ended at %.3f s:"
                                : "Csound performance ended at %.1f s:",
                  seconds);
    notices.show(heading, PERFORMANCE_ENDED_DETAIL);
}

void VelloraRackModule::process(const ProcessArgs& args) {
    if (csoundStatus != 0) {
        if (outputsToSilence) {
            for (Output& output : outputs) {
                output.setVoltage(0.f);
            }
            outputsToSilence = false;
        }
        return;
    }

    if (ksmpsIndex == ksmps) {
        ksmpsIndex = 0;
        csoundStatus = csound->PerformKsmps();
        if (csoundStatus == 0) {
            int paramId = 0;
            int lightId = 0;
            for (const VelloraControl& control : controls) {
                if (control.isParameter) {
                    csound->SetChannel(control.channel.c_str(), (double)params[paramId].getValue());
                    ++paramId;
                } else if (control.isLight) {
                    lights[lightId].value =
                        (float)csound->GetChannel(control.channel.c_str(), NULL);
                    ++lightId;
                }
            }
        } else {
            outputsToSilence = true;
            showPerformanceEnded();
        }
    }

    for (size_t i = 0; i < audioInputBuffers.size(); ++i) {
        audioInputBuffers[i][ksmpsIndex] = (double)inputs[i].getVoltage();
    }
    for (size_t i = 0; i < audioOutputBuffers.size(); ++i) {
        outputs[i].setVoltage((float)(audioOutputBuffers[i][ksmpsIndex] / (double)zeroDBFS));
    }
    ++ksmpsIndex;
}

Model* modelVelloraRack = createModel<VelloraRackModule, VelloraRackWidget>("Demo");
