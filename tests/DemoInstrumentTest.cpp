// The Demo instrument as the module plays it: its panel description, its pitch and level, and its
// gate, on the real Csound; and the Poly Demo, the same voice on sixteen channels.
#include "MeasuredPitch.hpp"
#include "Shell.hpp"
#include "VelloraRackModule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// VELLORA_SOURCE_DIR is a string literal set by the build and joined to the path at compile time,
// so the test finds the file whatever folder it runs in.
const std::string DEMO = VELLORA_SOURCE_DIR "/res/Demo.csd";
const float RATE = 48000.f;

// Host parameter indices, in the order of the Demo's control lines.
enum DemoParam { OCTAVE, WAVE, SUB, DRONE, CUTOFF, RESO, ENV_AMOUNT, ATTACK, RELEASE, LEVEL };
// These follow the order of the module's inputs. The Poly Demo test uses the same indices, so both
// instruments must keep pitch first and gate second.
enum DemoInput { PITCH, GATE };

using support::readFile;

// Parses the panel, then checks each control's bounds and searches the orchestra's text for its
// channel. Nothing is compiled or played here.
TEST(DemoInstrument, ShowsEveryControlTypeInsideItsPanel) {
    std::vector<VelloraControl> controls = VelloraParser::getVelloraControlVector(DEMO);
    ASSERT_FALSE(controls.empty());
    ASSERT_EQ(controls[0].type, "form");
    const int width = controls[0].sizeWidth;
    // Rack's grid is 15 pixels per HP, so a width of 150 would be 10 HP.
    EXPECT_EQ(width % 15, 0) << "a whole number of HP";

    const std::string orchestra = readFile(DEMO);
    std::set<std::string> types;
    for (const VelloraControl& c : controls) {
        SCOPED_TRACE(c.type + " " + c.channel);
        types.insert(c.type);
        if (c.type != "form") {
            EXPECT_GE(c.bounds[0], 0);
            EXPECT_GE(c.bounds[1], 0);
            EXPECT_LE(c.bounds[0] + c.bounds[2], width);
            // 380 pixels is the height of a Rack panel.
            EXPECT_LE(c.bounds[1] + c.bounds[3], 380);
        }
        if (c.isParameter || c.type == "cvinput") {
            // This is a plain text search, so the orchestra must write chnget, one space and the
            // quoted channel exactly.
            EXPECT_NE(orchestra.find("chnget \"" + c.channel + "\""), std::string::npos)
                << "the orchestra never reads this channel";
        }
        if (c.isLight || c.type == "cvoutput") {
            // The channel must be the last argument on its line. A trailing comment or other
            // spacing after the comma would not match.
            EXPECT_NE(orchestra.find(", \"" + c.channel + "\"\n"), std::string::npos)
                << "the orchestra never writes this channel";
        }
    }
    const std::set<std::string> expected = {"form",     "screw",   "image",    "label",
                                            "groupbox", "rslider", "combobox", "checkbox",
                                            "button",   "light",   "cvinput",  "cvoutput"};
    // Set equality fails both ways: when a type disappears from the Demo and when one is added
    // without being listed here.
    EXPECT_EQ(types, expected);
}

// Puts the Demo's plugin and a 48 kHz engine in place of the process-wide ones before a module is
// built, and puts the saved values back after each test.
class DemoModule : public ::testing::Test {
protected:
    void SetUp() override {
        savedPlugin = pluginInstance;
        plugin.path = VELLORA_SOURCE_DIR "/res";
        plugin.slug = "Demo";
        pluginInstance = &plugin;
        savedRate = APP->engine->getSampleRate();
        APP->engine->setSampleRate(RATE);
        load();
    }

    void TearDown() override {
        // The module goes first, while the plugin and rate it was built under are still in place.
        module.reset();
        APP->engine->setSampleRate(savedRate);
        pluginInstance = savedPlugin;
    }

    // A fresh module, its knobs at their defaults.
    void load() {
        // The new module is constructed before reset() destroys the previous one, so the two exist
        // together for a moment.
        module.reset(new VelloraRackModule());
        ASSERT_EQ(module->instrument->status(), 0) << "the Demo compiles";
        // The tests index these ports directly, so the counts are checked before any of them is
        // used.
        ASSERT_EQ(module->inputs.size(), 2u);
        ASSERT_EQ(module->outputs.size(), 1u);
        ASSERT_EQ(module->lights.size(), 1u);
    }

    // The output for `seconds`, one voltage per sample.
    std::vector<float> run(float seconds) {
        // Successive calls continue the same performance: envelopes and oscillators carry on from
        // where the last call left them. One second gives 48000 samples.
        std::vector<float> out(size_t(seconds * RATE));
        rack::engine::Module::ProcessArgs args = {RATE, 1.f / RATE};
        for (float& v : out) {
            module->process(args);
            v = module->outputs[0].getVoltage();
        }
        return out;
    }

    rack::plugin::Plugin plugin;
    rack::plugin::Plugin* savedPlugin = NULL;
    float savedRate = 44100.f;
    std::unique_ptr<VelloraRackModule> module;
};

// Largest absolute value in the half-open range [from, to), or 0 when the range is empty.
float peak(const std::vector<float>& v, size_t from, size_t to) {
    float p = 0.f;
    for (size_t i = from; i < to; ++i) {
        p = std::max(p, std::fabs(v[i]));
    }
    return p;
}

TEST_F(DemoModule, DronePlaysInTuneAtRacksAudioLevel) {
    // Expected pitch is 261.63 Hz times 2^(volts + octave - 2). At 0.5 V with the knob at 3 that
    // is 2^1.5, or 739.99 Hz; at -1 V with the knob at 1 it is 2^-2, or 65.41 Hz.
    const struct {
        float volts;
        float octave;
        double hertz;
    } cases[] = {{0.f, 2.f, 261.63}, {1.f, 2.f, 523.25}, {-1.f, 1.f, 65.41}, {0.5f, 3.f, 739.99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.volts) + " V, octave knob " + std::to_string(c.octave));
        // Each case gets a new module, so no knob or oscillator state carries over from the one
        // before.
        load();
        module->params[DRONE].setValue(1.f);
        module->params[WAVE].setValue(3.f);
        module->params[OCTAVE].setValue(c.octave);
        module->inputs[PITCH].setVoltage(c.volts);
        std::vector<float> out = run(1.f);

        // Upward zero crossings over the last half second, once the knobs have settled.
        const size_t from = out.size() / 2;
        int crossings = 0;
        size_t first = 0, last = 0;
        for (size_t i = from + 1; i < out.size(); ++i) {
            if (out[i - 1] < 0.f && out[i] >= 0.f) {
                // The post-increment lets only the first crossing set `first`, while `last` moves
                // on with every crossing.
                first = crossings++ == 0 ? i : first;
                last = i;
            }
        }
        // Keeps the division below from having a zero span. Even 65.41 Hz crosses about 32 times
        // in half a second.
        ASSERT_GT(crossings, 10);
        // N crossings enclose N - 1 periods. For example, 131 crossings spread over 23850 samples
        // give 130 * 48000 / 23850, about 261.6 Hz.
        double hertz = (crossings - 1) * RATE / double(last - first);
        EXPECT_NEAR(hertz, c.hertz, c.hertz * 0.005);
        EXPECT_GT(peak(out, from, out.size()), 1.f);
        // The upper limit covers the whole run, so a burst at the start fails too; the lower one
        // looks at the settled half alone.
        EXPECT_LE(peak(out, 0, out.size()), 5.f);
    }
}

// The three runs share one module, so each stage starts from the envelope the previous one left.
TEST_F(DemoModule, GateOpensAndClosesTheVoice) {
    module->params[ATTACK].setValue(0.f);
    module->params[RELEASE].setValue(0.f);
    std::vector<float> before = run(0.2f);
    EXPECT_EQ(peak(before, 0, before.size()), 0.f) << "silent until the gate opens";

    module->inputs[GATE].setVoltage(10.f);
    std::vector<float> open = run(0.5f);
    // Only the second half is measured, which leaves the attack a quarter of a second to finish.
    EXPECT_GT(peak(open, open.size() / 2, open.size()), 1.f);
    EXPECT_GT(module->lights[0].value, 0.99f) << "the light follows the envelope";

    module->inputs[GATE].setVoltage(0.f);
    std::vector<float> closed = run(0.2f);
    // The first 0.1 s is left out to give the release time to die away.
    EXPECT_LT(peak(closed, closed.size() / 2, closed.size()), 0.001f);
    EXPECT_LT(module->lights[0].value, 0.001f);
}

TEST(PolyDemo, SixteenChannelsPlaySixteenVoicesAndTheGateClosesThemAll) {
    rack::plugin::Plugin plugin;
    plugin.path = VELLORA_SOURCE_DIR "/res";
    plugin.slug = "PolyDemo";
    rack::plugin::Plugin* savedPlugin = pluginInstance;
    pluginInstance = &plugin;
    const float savedRate = APP->engine->getSampleRate();
    APP->engine->setSampleRate(RATE);
    std::unique_ptr<VelloraRackModule> module(new VelloraRackModule());
    // The globals are restored right after construction, before the first ASSERT can leave the
    // test early.
    APP->engine->setSampleRate(savedRate);
    pluginInstance = savedPlugin;
    ASSERT_EQ(module->instrument->status(), 0) << "the Poly Demo compiles";
    ASSERT_GT(module->instrument->voiceInstrumentNumber(), 0) << "it names its voice instrument";

    // Channel c asks for c semitones above C4; one mono gate opens every voice.
    rack::engine::Input& pitch = module->inputs[PITCH];
    pitch.channels = 16;
    for (int c = 0; c < 16; ++c) {
        pitch.setVoltage(float(c) / 12.f, c);
    }
    module->inputs[GATE].channels = 1;
    module->inputs[GATE].setVoltage(10.f);
    // The output starts with one channel, so the later check for 16 shows that process() raised
    // the count.
    module->outputs[0].channels = 1;
    module->params[WAVE].setValue(3.f);
    rack::engine::Module::ProcessArgs args = {RATE, 1.f / RATE};
    std::vector<std::vector<float>> out(16, std::vector<float>(size_t(RATE)));
    for (size_t n = 0; n < out[0].size(); ++n) {
        module->process(args);
        for (int c = 0; c < 16; ++c) {
            out[c][n] = module->outputs[0].getVoltage(c);
        }
    }
    ASSERT_EQ(module->outputs[0].getChannels(), 16);
    for (int c = 0; c < 16; ++c) {
        const double expected = 261.6256 * std::pow(2.0, c / 12.0);
        // Half a percent is far less than the 5.9 percent between semitones, so a voice playing
        // its neighbour's note fails.
        EXPECT_NEAR(measuredPitch(out[c], RATE), expected, expected * 0.005) << "voice " << c + 1;
    }
    EXPECT_GT(module->lights[0].value, 0.99f) << "the light shows the loudest voice";

    module->inputs[GATE].setVoltage(0.f);
    module->params[RELEASE].setValue(0.f);
    float loudest = 0.f;
    for (size_t n = 0; n < size_t(RATE / 2); ++n) {
        module->process(args);
        // The condition on n skips the channel loop for the first quarter second, leaving the
        // release out of the measurement.
        for (int c = 0; n > size_t(RATE / 4) && c < 16; ++c) {
            loudest = std::max(loudest, std::fabs(module->outputs[0].getVoltage(c)));
        }
    }
    EXPECT_LT(loudest, 0.001f) << "every voice closed";
}

} // namespace
