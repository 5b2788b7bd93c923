// The panel drawn on one thread while another changes the engine's rate, as Rack's interface and
// engine threads do. The test command also runs it under ThreadSanitizer, which reports any
// unordered access between the two.
#include "PluginFolder.hpp"
#include "VelloraRackWidget.hpp"

#include <standin/DrawingRecorder.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string WIDGETS = "rslider bounds(10, 10, 60, 60) channel(\"hz\") range(100, 2000, 440)\n"
                            "light bounds(80, 10, 10, 10) channel(\"lamp\")\n"
                            "cvoutput bounds(10, 300, 25, 25) channel(\"out\")\n";

// Ends at once, so that a working file soon shows the ended notice too.
std::string instrument(const std::string& body) {
    return WIDGETS +
           "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
           "ksmps = 16\n0dbfs = 1\ninstr 1\n" +
           body +
           "\nendin\n</CsInstruments>\n<CsScore>\ni1 0 0.001\n</CsScore>\n"
           "</CsoundSynthesizer>\n";
}

const std::string WORKING = instrument("khz chnget \"hz\"\nchnset oscili(0.5, khz), \"out\"\n"
                                       "chnset 1, \"lamp\"");
const std::string BROKEN = instrument("aout nosuchopcode 1, 2");

/// The texts of the panel's text boxes in one frame.
std::vector<std::string> drawnTexts(VelloraRackWidget& panel, NVGcontext* vg) {
    standin::clearRecording(vg);
    rack::widget::Widget::DrawArgs args;
    args.vg = vg;
    args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), panel.box.size);
    panel.draw(args);
    std::vector<std::string> texts;
    for (const standin::DrawCommand& command : standin::recordedCommands(vg)) {
        if (command.name == "textBox")
            texts.push_back(command.text);
    }
    return texts;
}

TEST(ModuleThreads, PanelDrawsWhileTheEngineThreadChangesTheRate) {
    support::PluginFolder rig("threads", support::PluginFolder::PANEL_ART);
    const fs::path file = rig.instrumentPath();
    APP->engine->setSampleRate(44100.f);

    std::ofstream(file) << BROKEN;
    ::testing::internal::CaptureStdout();
    VelloraRackModule* module = new VelloraRackModule();
    VelloraRackWidget* panel = new VelloraRackWidget(module);
    APP->engine->addModule(module);

    const int changes = 24;
    std::atomic<int> frames(0);
    std::atomic<bool> done(false);
    std::thread engineThread([&] {
        while (frames.load() == 0)
            std::this_thread::yield();
        for (int change = 1; change <= changes; ++change) {
            // Broken, working, working, broken...: each notice and none in turn.
            std::ofstream(file, std::ios::trunc) << (change % 3 == 1 ? BROKEN : WORKING);
            APP->engine->setSampleRate(change % 2 == 0 ? 44100.f : 48000.f);
            APP->engine->stepBlock(200);
        }
        done.store(true);
    });

    NVGcontext* vg = standin::createRecordingContext();
    int noticesSeen = 0;
    while (!done.load()) {
        for (const std::string& text : drawnTexts(*panel, vg))
            noticesSeen += text.find("Csound ") == 0;
        frames.fetch_add(1);
    }
    engineThread.join();
    ::testing::internal::GetCapturedStdout();

    EXPECT_GT(frames.load(), 1);
    EXPECT_GT(noticesSeen, 0);
    // The last change (24, a working file) ran to the end of its short score.
    std::vector<std::string> texts = drawnTexts(*panel, vg);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ("Csound performance ended at 0.001 s:", texts[texts.size() - 2]);

    standin::deleteRecordingContext(vg);
    APP->engine->removeModule(module);
    delete panel;
}

} // namespace
