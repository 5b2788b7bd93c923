#include "Harness.hpp"

#include "Errors.hpp"
#include "Progress.hpp"

#include <standin/DrawingRecorder.hpp>
#include <standin/MidiSource.hpp>
#include <standin/PluginLoader.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace headless {

namespace {

constexpr int64_t blockFrames = 256;
/// How long a player may take to compile its instrument.
constexpr double settleSeconds = 60;

std::string count(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Written into every output before each sample; one that still holds it afterwards was not
// written. A NaN with a payload of its own, so that no computed value matches it.
constexpr uint32_t untouchedBits = 0x7fc5a5a5u;

float untouched() {
    float value;
    std::memcpy(&value, &untouchedBits, sizeof value);
    return value;
}

bool isUntouched(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == untouchedBits;
}

} // namespace

HeadlessModule::HeadlessModule(const std::string& folder, float sampleRate, bool preview,
                               const std::string& instrument, const std::string& data) {
    std::string error;
    plugin_ = standin::loadPlugin(folder, &error);
    if (!plugin_)
        throw RunError(error);
    if (plugin_->models.empty()) {
        standin::unloadPlugin(plugin_);
        throw RunError(folder + ": the plug-in offers no model");
    }
    model_ = plugin_->models.front();

    // As Rack opens a patch: the modules are made while the engine runs at 44100 Hz, and the
    // chosen rate reaches them afterwards through onSampleRateChange.
    APP->engine->setSampleRate(44100.f);
    panel_ = preview ? model_->createModuleWidgetNull() : model_->createModuleWidget();
    if (!panel_) {
        standin::unloadPlugin(plugin_);
        throw RunError(folder + ": model \"" + model_->slug + "\" made no panel");
    }
    module_ = panel_->module;
    if (!preview && !module_) {
        delete panel_;
        standin::unloadPlugin(plugin_);
        throw RunError(folder + ": model \"" + model_->slug + "\" made a panel without a module");
    }
    using StartWhenReady = int (*)(rack::engine::Module*, double);
    using LoadChosenFile = void (*)(rack::engine::Module*, const char*);
    StartWhenReady startWhenReady = reinterpret_cast<StartWhenReady>(
        dlsym(plugin_->handle, "velloraPlayerStartWhenReady"));
    LoadChosenFile loadChosenFile = reinterpret_cast<LoadChosenFile>(
        dlsym(plugin_->handle, "velloraPlayerLoadChosenFile"));
    takesInstrument_ = startWhenReady != nullptr;
    json_t* patchData = nullptr;
    if (!data.empty()) {
        json_error_t error;
        patchData = json_load_file(data.c_str(), 0, &error);
        if (!patchData) {
            delete panel_;
            standin::unloadPlugin(plugin_);
            throw RunError(data + ":" + std::to_string(error.line) + ": " + error.text);
        }
    }
    if (!instrument.empty()) {
        if (!startWhenReady || !loadChosenFile) {
            delete panel_;
            standin::unloadPlugin(plugin_);
            throw RunError(folder + ": this plug-in takes no --instrument (the player does)");
        }
        if (!std::ifstream(instrument)) {
            delete panel_;
            standin::unloadPlugin(plugin_);
            throw RunError(instrument + ": no such file, or it cannot be read");
        }
    }
    if (module_)
        APP->engine->addModule(module_);
    APP->engine->setSampleRate(sampleRate);
    // The player compiles on a thread of its own. Given its file once the rate is final, it
    // compiles once, at that rate, so that a run is the same from one time to the next: two
    // instances alive at once leave Csound's numbers different in the sign of a zero.
    if (patchData && module_)
        module_->dataFromJson(patchData);
    json_decref(patchData);
    const bool waits = startWhenReady && (!instrument.empty() || !data.empty());
    if (!instrument.empty() && module_) {
        char* absolute = realpath(instrument.c_str(), nullptr);
        loadChosenFile(module_, absolute ? absolute : instrument.c_str());
        std::free(absolute);
    }
    if (waits && module_) {
        if (!startWhenReady(module_, settleSeconds)) {
            delete panel_;
            standin::unloadPlugin(plugin_);
            throw RunError((instrument.empty() ? data : instrument) + ": not compiled within " +
                           std::to_string(static_cast<int>(settleSeconds)) + " s");
        }
    }
    outputCount_ = module_ ? module_->outputs.size() : 0;
    // A player's panel takes its controls from the file in its first step; its outputs are
    // those of the file.
    if (waits) {
        panel_->step();
        outputCount_ = 0;
        for (rack::app::PortWidget* port : panel_->outputs)
            if (port->visible)
                outputCount_ = std::max(outputCount_, static_cast<size_t>(port->portId) + 1);
    }
}

HeadlessModule::~HeadlessModule() {
    if (module_)
        APP->engine->removeModule(module_);
    delete panel_;
    // The library stays loaded until the process ends, as in a host that is quitting: what the
    // plug-in keeps for the life of the process (Csound's resident instance) stays its own.
    delete plugin_;
}

void HeadlessModule::saveData(const std::string& path) const {
    json_t* dataJ = module_ ? module_->dataToJson() : nullptr;
    if (!dataJ)
        dataJ = json_object();
    const int failed = json_dump_file(dataJ, path.c_str(), JSON_INDENT(2));
    json_decref(dataJ);
    if (failed)
        throw RunError(path + ": cannot write");
}

float HeadlessModule::setParam(int index, float value) {
    if (!module_ || index < 0 || index >= static_cast<int>(module_->params.size()) ||
        index >= static_cast<int>(module_->paramQuantities.size()) ||
        !module_->paramQuantities[index])
        throw UsageError("--param " + std::to_string(index) + ": the module has " +
                         count(module_ ? module_->params.size() : 0, "parameter"));
    rack::engine::ParamQuantity* quantity = module_->paramQuantities[index];
    quantity->setValue(value);
    return quantity->getValue();
}

size_t HeadlessModule::recordedChannels() const {
    size_t total = 0;
    for (size_t o = 0; o < outputCount_; o++)
        total += static_cast<size_t>(o < recorded_.size() ? recorded_[o] : 1);
    return total;
}

void HeadlessModule::playMidi(std::vector<TimedMidiMessage> messages) {
    if (!module_ || standin::connectMidiInputs() == 0)
        throw RunError("--midi: the module has no MIDI input");
    midi_ = std::move(messages);
    nextMidi_ = 0;
}

void HeadlessModule::sendMidiDue() {
    const double rate = APP->engine->getSampleRate();
    for (; nextMidi_ < midi_.size(); ++nextMidi_) {
        const TimedMidiMessage& timed = midi_[nextMidi_];
        // The frame that its time falls in, counted from the first run's first frame.
        if (static_cast<int64_t>(std::floor(timed.seconds * rate)) > framesRun_)
            return;
        rack::midi::Message message;
        message.setSize(timed.size);
        std::copy(timed.bytes, timed.bytes + timed.size, message.bytes);
        standin::sendMidi(message);
    }
}

RunResult HeadlessModule::run(int64_t frames, const std::vector<InputFeed>& inputs,
                              const BlockSink& sink, ProgressBar* progress) {
    RunResult result;
    if (!module_)
        return result;
    for (const InputFeed& feed : inputs) {
        if (feed.index < 0 || feed.index >= static_cast<int>(module_->inputs.size()))
            throw UsageError("--input " + std::to_string(feed.index) + ": the module has " +
                             count(module_->inputs.size(), "input"));
        if (feed.channels.empty() || feed.channels.size() > rack::engine::PORT_MAX_CHANNELS)
            throw UsageError("--input " + std::to_string(feed.index) +
                             ": a cable carries 1 to 16 channels");
        // As Rack's engine steps a cable: the count of the output that feeds it, the channels
        // above it at 0 V.
        rack::engine::Input& input = module_->inputs[feed.index];
        input.channels = static_cast<uint8_t>(feed.channels.size());
        for (int c = 0; c < rack::engine::PORT_MAX_CHANNELS; c++)
            input.voltages[c] = 0.f;
    }
    // The recorded outputs count as patched, as they would be with a cable to a recorder.
    for (size_t o = 0; o < outputCount_; o++)
        module_->outputs[o].channels = 1;

    const size_t outputs = outputCount_;
    std::vector<int> channels(outputs);
    for (size_t o = 0; o < outputs; o++)
        channels[o] = std::max(
            1, std::min(o < recorded_.size() ? recorded_[o] : 1, rack::engine::PORT_MAX_CHANNELS));
    result.mostChannels.assign(outputs, 0);
    std::vector<std::vector<float>> block(recordedChannels());
    std::vector<float> held(outputs, 0.f);
    rack::engine::Engine* engine = APP->engine;

    for (int64_t start = 0; start < frames; start += blockFrames) {
        const int64_t count = std::min(blockFrames, frames - start);
        for (std::vector<float>& channel : block)
            channel.resize(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; i++) {
            const int64_t frame = start + i;
            for (const InputFeed& feed : inputs)
                for (size_t c = 0; c < feed.channels.size(); c++)
                    module_->inputs[feed.index].setVoltage(feed.channels[c]->at(frame),
                                                           static_cast<int>(c));
            for (rack::engine::Output& output : module_->outputs)
                output.setVoltage(untouched());

            if (nextMidi_ < midi_.size())
                sendMidiDue();
            engine->stepBlock(1);
            ++framesRun_;

            bool wroteAny = false;
            size_t recorded = 0;
            for (size_t o = 0; o < outputs; o++) {
                rack::engine::Output& output = module_->outputs[o];
                float voltage = output.getVoltage();
                if (isUntouched(voltage)) {
                    // A port nobody writes keeps its last voltage, as on a real rack.
                    voltage = held[o];
                    output.setVoltage(voltage);
                } else {
                    wroteAny = true;
                }
                held[o] = voltage;
                result.mostChannels[o] = std::max(result.mostChannels[o], output.getChannels());
                block[recorded++][static_cast<size_t>(i)] = voltage;
                for (int c = 1; c < channels[o]; c++)
                    block[recorded++][static_cast<size_t>(i)] =
                        c < output.getChannels() ? output.getVoltage(c) : 0.f;
            }
            if (outputs > 0 && !wroteAny && result.silentFrom < 0)
                result.silentFrom = frame;
        }
        result.frames = start + count;
        if (sink)
            sink(block);
        if (progress)
            progress->update(result.frames);
    }
    return result;
}

std::vector<std::vector<float>>
HeadlessModule::run(int64_t frames, const std::vector<InputFeed>& inputs, RunResult* result) {
    std::vector<std::vector<float>> outputs(recordedChannels());
    RunResult got = run(frames, inputs, [&](const std::vector<std::vector<float>>& block) {
        for (size_t o = 0; o < block.size(); o++)
            outputs[o].insert(outputs[o].end(), block[o].begin(), block[o].end());
    });
    if (result)
        *result = got;
    return outputs;
}

standin::RasterImage HeadlessModule::renderPanel(float scale) {
    panel_->step();
    NVGcontext* vg = standin::createRecordingContext();
    rack::widget::Widget::DrawArgs args;
    args.vg = vg;
    args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), panel_->box.size);
    panel_->draw(args);
    const int width = static_cast<int>(std::ceil(panel_->box.size.x));
    const int height = static_cast<int>(std::ceil(panel_->box.size.y));
    standin::RasterImage image = standin::renderRecording(standin::recordedCommands(vg), width,
                                                          height, scale, nvgRGBA(0, 0, 0, 0));
    standin::deleteRecordingContext(vg);
    return image;
}

double HeadlessModule::csoundRate() const {
    using CsoundRate = double (*)(rack::engine::Module*);
    CsoundRate rate = reinterpret_cast<CsoundRate>(dlsym(plugin_->handle, "velloraCsoundRate"));
    return rate && module_ ? rate(module_) : 0.0;
}

std::string HeadlessModule::playerNotice() const {
    using PlayerNotice = int (*)(rack::engine::Module*, char*, int);
    PlayerNotice notice =
        reinterpret_cast<PlayerNotice>(dlsym(plugin_->handle, "velloraPlayerNotice"));
    if (!notice || !module_)
        return "";
    std::vector<char> text(1024);
    const int length = notice(module_, text.data(), static_cast<int>(text.size()));
    if (length >= static_cast<int>(text.size())) {
        text.resize(length + 1);
        notice(module_, text.data(), static_cast<int>(text.size()));
    }
    return text.data();
}

} // namespace headless
