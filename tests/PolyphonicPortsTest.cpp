// Polyphonic ports on the real Csound: cables of several channels into poly() inputs, one voice
// per channel, and poly() outputs that carry as many channels as there are voices, all exactly
// ksmps samples late.
#include "PluginFolder.hpp"
#include "VelloraRackModule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Voice v passes its pitch channel through and adds 1000 v, so that every output channel shows
// which voice made it.
const char* const PASS_VOICE = "instr Voice\n"
                               "  iv = p4\n"
                               "  apitch chnget sprintf(\"pitch%d\", iv)\n"
                               "  chnset apitch + 1000 * iv, sprintf(\"out%d\", iv)\n"
                               "endin\n";

std::string instrument(const std::string& widgets, int ksmps, const std::string& orchestra,
                       const std::string& score = "i1 0 z") {
    return widgets +
           "\n<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
           "sr = 44100\nksmps = " +
           std::to_string(ksmps) + "\nnchnls = 1\n0dbfs = 1\n" + orchestra +
           "instr 1\nendin\n</CsInstruments>\n<CsScore>\n" + score +
           "\n</CsScore>\n</CsoundSynthesizer>\n";
}

/// The pass-through voice on `voices` voices: played by the module through voice(), or, without
/// it, started for every voice by the orchestra itself.
std::string passThrough(int ksmps, int poly, bool voiceInstrument) {
    std::string widgets = std::string("form size(120, 380)") +
                          (voiceInstrument ? " voice(\"Voice\")" : "") + "\n" +
                          "cvinput channel(\"pitch\") poly(" + std::to_string(poly) +
                          ")\n"
                          "cvoutput channel(\"out\") poly(" +
                          std::to_string(poly) + ")";
    std::string score = "i1 0 z";
    if (!voiceInstrument) {
        for (int v = 1; v <= poly; ++v) {
            score += "\ni \"Voice\" 0 z " + std::to_string(v);
        }
    }
    return instrument(widgets, ksmps, PASS_VOICE, score);
}

/// What a cable of `channels` channels carries on channel c at sample n.
float cableVoltage(int c, int n) {
    return float(c + 1) + 0.01f * float(n % 97);
}

/// A cable into the input, as Rack's engine steps it: the count of the output that feeds it, the
/// channels above it cleared.
void feed(rack::engine::Input& input, int channels, int n) {
    input.channels = static_cast<uint8_t>(channels);
    for (int c = 0; c < rack::engine::PORT_MAX_CHANNELS; ++c) {
        input.voltages[c] = c < channels ? cableVoltage(c, n) : 0.f;
    }
}

/// What voice v (from 0) reads from a cable of `channels` channels at sample n.
float voiceInput(int v, int channels, int n) {
    if (channels == 1) {
        return cableVoltage(0, n);
    }
    return v < channels ? cableVoltage(v, n) : 0.f;
}

class PolyphonicPortsTest : public ::testing::Test {
protected:
    /// The module, with every output cabled (one channel, as Rack gives a newly cabled port).
    std::unique_ptr<VelloraRackModule> load(const std::string& text) {
        std::unique_ptr<VelloraRackModule> module = rig.module(text);
        for (rack::engine::Output& output : module->outputs) {
            output.channels = 1;
        }
        return module;
    }

    support::PluginFolder rig{"instrument"};
    const fs::path& folder = rig.path();
    rack::engine::Module::ProcessArgs args = {44100.f, 1.f / 44100.f};
};

/// Checks every channel of output 0 at sample n against the input that went in ksmps earlier.
void expectVoicesAt(rack::engine::Output& output, int channels, int voices, int n, int ksmps) {
    ASSERT_EQ(voices, output.getChannels()) << "sample " << n;
    for (int v = 0; v < rack::engine::PORT_MAX_CHANNELS; ++v) {
        const float expected =
            v < voices ? voiceInput(v, channels, n - ksmps) + 1000.f * float(v + 1) : 0.f;
        ASSERT_FLOAT_EQ(expected, output.getVoltage(v)) << "sample " << n << ", channel " << v + 1;
    }
}

TEST_F(PolyphonicPortsTest, VoiceCountFollowsTheCableAndEveryVoiceIsKsmpsLate) {
    struct Case {
        const char* name;
        int poly;
        bool voiceInstrument;
        /// 0: nothing plugged in.
        int channels;
        int voices;
    };
    const Case cases[] = {
        {"no cable", 4, true, 0, 1},
        {"mono cable", 4, true, 1, 1},
        {"4 into 4", 4, true, 4, 4},
        {"6 into 4", 4, true, 6, 4},
        {"16 into 16", 16, true, 16, 16},
        {"6 into 16", 16, true, 6, 6},
        {"mono into 16", 16, true, 1, 1},
        {"orchestra's own, 6 into 4", 4, false, 6, 4},
        {"orchestra's own, 16", 16, false, 16, 16},
    };
    for (int ksmps : {1, 32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", ksmps " + std::to_string(ksmps));
            auto module = load(passThrough(ksmps, c.poly, c.voiceInstrument));
            ASSERT_EQ(0, module->instrument->status());
            const int calls = 4 * ksmps + 5;
            for (int n = 0; n < calls; ++n) {
                feed(module->inputs[0], c.channels, n);
                module->process(args);
                if (n >= ksmps) {
                    expectVoicesAt(module->outputs[0], c.channels, c.voices, n, ksmps);
                }
            }
        }
    }
}

TEST_F(PolyphonicPortsTest, ChangingCountsStartAndStopVoicesOnTime) {
    const int ksmps = 8;
    auto module = load(passThrough(ksmps, 16, true));
    ASSERT_EQ(0, module->instrument->status());
    // Each count lasts three periods; the counts change on period boundaries.
    const std::vector<int> counts = {4, 6, 2, 6, 16, 9, 16};
    const int stage = 3 * ksmps;
    auto countAt = [&](int n) { return counts[std::min<size_t>(n / stage, counts.size() - 1)]; };
    const int calls = int(counts.size()) * stage + ksmps;
    for (int n = 0; n < calls; ++n) {
        if (n < int(counts.size()) * stage) {
            feed(module->inputs[0], countAt(n), n);
        }
        module->process(args);
        if (n >= ksmps) {
            const int fed = countAt(n - ksmps);
            expectVoicesAt(module->outputs[0], fed, fed, n, ksmps);
        }
    }
}

TEST_F(PolyphonicPortsTest, MonoCableReachesEveryVoiceWhenCountsChangeInsideAPeriod) {
    const int ksmps = 8;
    const int poly = 4;
    // The cable's count from the sample given on: mono, mono into four inside period 1, four
    // into mono inside period 2, mono, two into mono inside period 4, mono.
    const std::vector<std::pair<int, int>> counts = {
        {0, 1},
        {ksmps + 3, 4},
        {2 * ksmps + 5, 1},
        {4 * ksmps, 2},
        {4 * ksmps + 2, 1},
    };
    auto countAt = [&](int n) {
        int count = 0;
        for (const auto& change : counts) {
            if (n >= change.first) {
                count = change.second;
            }
        }
        return count;
    };
    auto voicesOfPeriod = [&](int period) {
        int most = 1;
        for (int n = period * ksmps; n < (period + 1) * ksmps; ++n) {
            most = std::max(most, countAt(n));
        }
        return std::min(most, poly);
    };
    for (bool voiceInstrument : {true, false}) {
        SCOPED_TRACE(voiceInstrument ? "voice instrument" : "orchestra's own voices");
        auto module = load(passThrough(ksmps, poly, voiceInstrument));
        ASSERT_EQ(0, module->instrument->status());
        rack::engine::Output& output = module->outputs[0];
        for (int n = 0; n < 7 * ksmps; ++n) {
            feed(module->inputs[0], countAt(n), n);
            module->process(args);
            const int m = n - ksmps;
            if (m < 0) {
                continue;
            }
            const int voices = voicesOfPeriod(m / ksmps);
            ASSERT_EQ(voices, output.getChannels()) << "sample " << n;
            for (int v = 0; v < voices; ++v) {
                ASSERT_FLOAT_EQ(voiceInput(v, countAt(m), m) + 1000.f * float(v + 1),
                                output.getVoltage(v))
                    << "sample " << n << ", channel " << v + 1;
            }
        }
    }
}

TEST_F(PolyphonicPortsTest, VoiceThatEndsLeavesZeroVolts) {
    const int ksmps = 4;
    // Voice 2 plays three periods, then turns itself off; voice 1 plays on.
    auto module = load(instrument("form voice(\"Voice\")\ncvoutput channel(\"out\") poly(2)", ksmps,
                                  "instr Voice\n"
                                  "  chnset upsamp(k(p4)), sprintf(\"out%d\", p4)\n"
                                  "  kperiods init 0\n"
                                  "  kperiods += 1\n"
                                  "  if p4 == 2 && kperiods == 3 then\n"
                                  "    turnoff\n"
                                  "  endif\n"
                                  "endin\n"));
    ASSERT_EQ(0, module->instrument->status());
    rack::engine::Output& output = module->outputs[0];
    for (int n = 0; n < 12 * ksmps; ++n) {
        module->process(args);
        ASSERT_EQ(2, output.getChannels()) << "no poly input: the outputs carry every voice";
        if (n >= ksmps) {
            EXPECT_EQ(1.f, output.getVoltage(0)) << "sample " << n;
        }
        if (n >= ksmps && n < 4 * ksmps) {
            EXPECT_EQ(2.f, output.getVoltage(1)) << "sample " << n;
        }
        if (n >= 4 * ksmps) {
            EXPECT_EQ(0.f, output.getVoltage(1)) << "sample " << n << ": the ended voice";
        }
    }
}

TEST_F(PolyphonicPortsTest, MonoFileIgnoresTheChannelsOfItsCables) {
    const int ksmps = 8;
    const std::string text = instrument(
        "cvinput channel(\"in\")\ncvoutput channel(\"out\")", ksmps,
        "instr 2\n  chnset chnget:a(\"in\") * 0.5 + 0.25, \"out\"\nendin\nschedule 2, 0, -1\n");
    auto mono = load(text);
    auto fourChannels = load(text);
    // Channel counts that a module writing them would leave on its port.
    fourChannels->outputs[0].channels = 3;
    fourChannels->outputs[0].voltages[2] = 7.f;
    for (int n = 0; n < 6 * ksmps; ++n) {
        feed(mono->inputs[0], 1, n);
        feed(fourChannels->inputs[0], 4, n);
        mono->process(args);
        fourChannels->process(args);
        ASSERT_EQ(mono->outputs[0].getVoltage(), fourChannels->outputs[0].getVoltage())
            << "sample " << n;
        ASSERT_EQ(3, fourChannels->outputs[0].getChannels()) << "the count is never set";
        ASSERT_EQ(7.f, fourChannels->outputs[0].voltages[2]) << "nor other channels written";
    }
    EXPECT_FLOAT_EQ(cableVoltage(0, 5 * ksmps - 1) * 0.5f + 0.25f, mono->outputs[0].getVoltage());
}

TEST_F(PolyphonicPortsTest, VoicesPlayAgainAfterARateChange) {
    const int ksmps = 8;
    auto module = load(passThrough(ksmps, 4, true));
    const float savedRate = APP->engine->getSampleRate();
    for (int n = 0; n < 3 * ksmps; ++n) {
        feed(module->inputs[0], 3, n);
        module->process(args);
    }
    APP->engine->setSampleRate(savedRate == 48000.f ? 44100.f : 48000.f);
    module->followEngineSampleRate();
    APP->engine->setSampleRate(savedRate);
    ASSERT_EQ(0, module->instrument->status());
    EXPECT_EQ(0.f, module->outputs[0].getVoltage(1)) << "silent until the new instance plays";
    for (int n = 0; n < 3 * ksmps; ++n) {
        feed(module->inputs[0], 3, n);
        module->process(args);
        if (n >= ksmps) {
            expectVoicesAt(module->outputs[0], 3, 3, n, ksmps);
        }
    }
}

TEST_F(PolyphonicPortsTest, SetUpNamesWhatCannotWork) {
    std::string text = passThrough(8, 4, true);
    text.replace(text.find("voice(\"Voice\")"), 14, "voice(\"Nobody\")");
    text.insert(0, "rslider channel(\"pitch2\")\n");
    testing::internal::CaptureStdout();
    auto module = load(text);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, module->instrument->status()) << "the orchestra still runs";
    EXPECT_EQ(0, module->instrument->voiceInstrumentNumber());
    const std::string path = (folder / "instrument.csd").string();
    for (const std::string& line :
         {path + ": channel \"pitch2\" is voice 2 of the polyphonic cvinput \"pitch\" and also "
                 "the channel of a rslider",
          path + ": voice(\"Nobody\") names no instrument of the orchestra"}) {
        EXPECT_NE(printed.find(line + "\n"), std::string::npos) << line << "\n" << printed;
    }
}

} // namespace
