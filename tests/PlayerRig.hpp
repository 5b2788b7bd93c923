// A player module with its panel on the stand-in, instrument files written to a folder of the
// test's own, and the engine's side driven sample by sample from the test.
#pragma once
#include "player/VelloraPlayerModule.hpp"
#include "player/VelloraPlayerWidget.hpp"

#include <standin/DrawingRecorder.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace player_test {

namespace fs = std::filesystem;

/// An instrument file: the widget lines, then an orchestra whose instr 1 runs `body` for ever.
inline std::string instrument(const std::string& widgets, const std::string& body, int ksmps = 8) {
    return widgets + "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n" +
           "ksmps = " + std::to_string(ksmps) + "\n0dbfs = 1\ninstr 1\n" + body +
           "\nendin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

/// A constant `volts` on output "out".
inline std::string dcInstrument(double volts, const std::string& extraWidgets = "") {
    return instrument("cvoutput bounds(10, 300, 0, 0), channel(\"out\")\n" + extraWidgets,
                      "aout init " + std::to_string(volts) + "\nchnset aout, \"out\"");
}

/// Input "in" to output "out", ksmps samples late.
inline std::string loopInstrument(const std::string& extraWidgets = "", int ksmps = 8) {
    return instrument("cvinput bounds(10, 250, 0, 0), channel(\"in\")\n"
                      "cvoutput bounds(10, 300, 0, 0), channel(\"out\")\n" +
                          extraWidgets,
                      "ain chnget \"in\"\nchnset ain, \"out\"", ksmps);
}

class PlayerRig {
public:
    PlayerRig() {
        folder = fs::path(::testing::TempDir()) /
                 ("vellora-player-test-" + std::to_string(getpid()) + "-" + std::to_string(counter()++));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The files that the rig's user chooses are its own, not the machine user's.
        savedUserDir = rack::asset::userDir;
        rack::asset::userDir = (folder / "user").string();
        plugin.path = VELLORA_SOURCE_DIR;
        plugin.slug = "VelloraPlayer";
        savedPlugin = pluginInstance;
        pluginInstance = &plugin;
        // The player's package holds its trial program; the build keeps it elsewhere.
        velloraUseTrialProgram(VELLORA_TRIAL_PROGRAM);
        APP->engine->setSampleRate(44100.f);
        module = new VelloraPlayerModule;
        panel = new VelloraPlayerWidget(module);
    }
    PlayerRig(const PlayerRig&) = delete;
    PlayerRig& operator=(const PlayerRig&) = delete;
    ~PlayerRig() {
        delete panel;
        pluginInstance = savedPlugin;
        rack::asset::userDir = savedUserDir;
        fs::remove_all(folder);
    }

    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::trunc) << text;
        return (folder / name).string();
    }

    bool settle() { return module->loader.waitUntilSettled(60); }

    /// One sample of the engine's side: the input at `input` volts, the output read after.
    float process(float input = 0.f) {
        module->inputs[0].setVoltage(input);
        rack::engine::Module::ProcessArgs args;
        args.sampleRate = 44100.f;
        args.sampleTime = 1.f / 44100.f;
        module->process(args);
        ++samples;
        return module->outputs[0].getVoltage();
    }

    /// Processes until the instance of a later generation than `after` plays; false when none
    /// comes within `limit` samples.
    bool processUntilNewInstance(long after, int limit = 100000) {
        for (int i = 0; i < limit; ++i) {
            if (module->playingGeneration.load() > after)
                return true;
            process();
        }
        return false;
    }

    /// Loads a file and processes until it plays; `taken` is the sample that took it.
    bool loadAndPlay(const std::string& path, long* taken = nullptr) {
        long before = module->playingGeneration.load();
        module->loader.load(path);
        if (!settle() || !processUntilNewInstance(before))
            return false;
        if (taken)
            *taken = samples - 1;
        return true;
    }

    /// The texts drawn by the panel in one frame, after a step.
    std::vector<std::string> drawnTexts() {
        panel->step();
        NVGcontext* vg = standin::createRecordingContext();
        rack::widget::Widget::DrawArgs args;
        args.vg = vg;
        args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), panel->box.size);
        panel->draw(args);
        std::vector<std::string> texts;
        for (const standin::DrawCommand& command : standin::recordedCommands(vg))
            if (command.name == "textBox" || command.name == "text")
                texts.push_back(command.text);
        standin::deleteRecordingContext(vg);
        return texts;
    }

    bool drew(const std::string& fragment) {
        for (const std::string& text : drawnTexts())
            if (text.find(fragment) != std::string::npos)
                return true;
        return false;
    }

    fs::path folder;
    std::string savedUserDir;
    rack::plugin::Plugin plugin;
    VelloraPlayerModule* module;
    VelloraPlayerWidget* panel;
    long samples = 0;

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    rack::plugin::Plugin* savedPlugin;
};

} // namespace player_test
