#include "VelloraRackModule.hpp"
#include "HostIndices.hpp"
#include "PanelLimits.hpp"
#include "SystemDifferences.hpp"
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

VelloraRackModule::~VelloraRackModule() {
    delete[] audioInputBuffers;
    delete[] audioOutputBuffers;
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
            ++paramId;
        }
        if (control.type == "light") {
            ++numberOfLights;
        }
    }
    audioOutputChannels = VelloraParser::getAudioChannels(controls, "cvoutput");
    audioInputChannels = VelloraParser::getAudioChannels(controls, "cvinput");
    VelloraInstrumentCore::reportDescription(instrumentPath(), controls);

    startInstrument();
}

void VelloraRackModule::followEngineSampleRate() {
    if (APP->engine->getSampleRate() == instrument->sampleRate()) {
        return;
    }
    // Silent until the new instance has performed its first period, or for good if it fails.
    core.groundOutputs(*this);
    // The buffer pointers go with the instance that owns the buffers.
    core = VelloraInstrumentCore();
    outputsToSilence = false;

    compileInstrument();
    startInstrument();
    instrument->csound().SetMessageCallback(MessageCallback);
}

void VelloraRackModule::compileInstrument() {
    instrument.reset(new VelloraCsoundInstrument(velloraNarrowPath(instrumentPath()),
                                                 APP->engine->getSampleRate()));
    if (!instrument->compiled()) {
        notices.show(COMPILE_FAILED, instrument->compileError().c_str());
    } else {
        // Kept made, so that the engine thread shows it without allocating.
        notices.show(VELLORA_NON_FINITE_HEADING, VELLORA_NON_FINITE_DETAIL);
        notices.clear();
        notices.reserve(PERFORMANCE_ENDED_HEADING_LENGTH, std::strlen(PERFORMANCE_ENDED_DETAIL));
    }
}

void VelloraRackModule::startInstrument() {
    if (!instrument->compiled()) {
        std::cout << COMPILE_FAILED << std::endl;
    } else {
        core.bind(*instrument, controls, velloraIndicesInLineOrder(controls), instrumentPath(),
                  (int)audioOutputChannels.size());
    }
    csound = &instrument->csound();
    instrument->keepStateIn(&ksmpsIndex, &csoundStatus);
    ksmps = instrument->ksmps();
    zeroDBFS = instrument->zeroDBFS();
    fillBufferArrays();
}

void VelloraRackModule::fillBufferArrays() {
    delete[] audioOutputBuffers;
    delete[] audioInputBuffers;
    audioOutputBuffers = NULL;
    audioInputBuffers = NULL;
    if (!instrument->compiled()) {
        return;
    }
    // The same buffers the core moves samples through: Csound hands out one per channel name.
    audioOutputBuffers = new MYFLT*[audioOutputChannels.size()];
    for (size_t i = 0; i < audioOutputChannels.size(); ++i) {
        const VelloraControl& output = audioOutputChannels[i];
        audioOutputBuffers[i] = instrument->audioOutput(
            output.poly == 0 ? output.channel : VelloraParser::getChannelNames(output)[0]);
    }
    audioInputBuffers = new MYFLT*[audioInputChannels.size()];
    for (size_t i = 0; i < audioInputChannels.size(); ++i) {
        const VelloraControl& input = audioInputChannels[i];
        audioInputBuffers[i] = instrument->audioInput(
            input.poly == 0 ? input.channel : VelloraParser::getChannelNames(input)[0]);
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
    // Most samples lie inside a period of a running instrument, which the core is bound to.
    // The instrument keeps its position and status in ksmpsIndex and csoundStatus.
    if (csoundStatus == 0 && ksmpsIndex != ksmps) {
        core.moveSampleAt(*this, ksmpsIndex);
        ++ksmpsIndex;
        return;
    }
    processAtBoundary();
}

void VelloraRackModule::processAtBoundary() {
    VelloraCsoundInstrument& csound = *instrument;
    if (csound.status() != 0) {
        if (outputsToSilence) {
            core.groundOutputs(*this);
            outputsToSilence = false;
        }
        return;
    }
    if (!core.performPeriod(*this, true)) {
        outputsToSilence = true;
        showPerformanceEnded();
    } else if (core.takeNonFiniteNews()) {
        notices.show(VELLORA_NON_FINITE_HEADING, VELLORA_NON_FINITE_DETAIL);
    }
    core.moveSample(*this);
}

// The panel is built here, with the module, so that the player, which shares the panel builder,
// carries nothing of this module.
VelloraRackWidget::VelloraRackWidget(VelloraRackModule* module) {
    setModule(module);
    setPanel(velloraLoadSvg(asset::plugin(pluginInstance, "res/VelloraRack.svg")));
    box.size.x = VELLORA_DEFAULT_PANEL_WIDTH;
    if (!module)
        return;
    VelloraPanelSources sources;
    sources.folder = pluginInstance->path;
    sources.readerNotices = module->limitNotices;
    box.size.x = static_cast<float>(
        velloraAddControlWidgets(*this, module->controls, module,
                                 velloraIndicesInLineOrder(module->controls), sources, true));
}

void VelloraRackWidget::draw(const widget::Widget::DrawArgs& args) {
    VelloraRackModule* vellora = static_cast<VelloraRackModule*>(module);
    const VelloraNotice* notice = vellora ? vellora->notices.shown() : NULL;
    VelloraLimitsNotice* limits = velloraFindLimitsNotice(*this);
    if (limits)
        limits->folded = notice != NULL;
    app::ModuleWidget::draw(args);
    if (notice) {
        nvgSave(args.vg);
        velloraDrawNotice(args.vg, limits ? velloraWithLimits(*notice, limits) : *notice,
                          box.size, velloraPortRects(*this));
        nvgRestore(args.vg);
    }
}

Model* modelVelloraRack = createModel<VelloraRackModule, VelloraRackWidget>("Demo");
