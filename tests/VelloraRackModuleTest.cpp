// The module on the real Csound: each test writes a small instrument into a plug-in folder of its
// own, points pluginInstance at that folder and drives the module sample by sample.
#include "VelloraRackModule.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A whole instrument file: the widget lines first, then an orchestra whose header and instrument
// 1 are given, then the score. Full scale is 1 unless the header says otherwise (Csound's own
// default is 32768).
std::string instrument(const std::string& widgets, const std::string& header,
                       const std::string& body, const std::string& score = "i1 0 z") {
    return widgets +
           "\n<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
           "sr = 44100\nnchnls = 1\n" +
           (header.find("0dbfs") == std::string::npos ? "0dbfs = 1\n" : "") + header +
           "\ninstr 1\n" + body + "\nendin\n</CsInstruments>\n<CsScore>\n" + score +
           "\n</CsScore>\n</CsoundSynthesizer>\n";
}

size_t countOccurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class VelloraRackModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::path(::testing::TempDir()) /
                 ("vellora-module-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        plugin.path = folder.string();
        savedPlugin = pluginInstance;
        pluginInstance = &plugin;
        savedSampleRate = APP->engine->getSampleRate();
    }

    void TearDown() override {
        pluginInstance = savedPlugin;
        APP->engine->setSampleRate(savedSampleRate);
        fs::remove_all(folder);
    }

    // A module whose plug-in slug is `slug`, after writing `text` to `<slug>.csd`.
    std::unique_ptr<VelloraRackModule> load(const std::string& text,
                                            const std::string& slug = "instrument") {
        std::ofstream(folder / (slug + ".csd")) << text;
        plugin.slug = slug;
        return std::unique_ptr<VelloraRackModule>(new VelloraRackModule());
    }

    void run(VelloraRackModule& module, int calls) {
        for (int i = 0; i < calls; ++i) {
            module.process(args);
        }
    }

    fs::path folder;
    rack::plugin::Plugin plugin;
    rack::plugin::Plugin* savedPlugin = NULL;
    float savedSampleRate = 44100.f;
    rack::engine::Module::ProcessArgs args = {44100.f, 1.f / 44100.f};
};

const char* PASS_THROUGH_WIDGETS = "cvinput bounds(10, 10, 30, 30) channel(\"in\")\n"
                                   "cvoutput bounds(10, 50, 30, 30) channel(\"out\")";
const char* PASS_THROUGH_BODY = "ain chnget \"in\"\nchnset ain, \"out\"";

class VelloraRackModulePassThrough : public VelloraRackModuleTest,
                                     public ::testing::WithParamInterface<int> {};

TEST_P(VelloraRackModulePassThrough, OutputIsInputDelayedByKsmps) {
    const int ksmps = GetParam();
    auto module = load(
        instrument(PASS_THROUGH_WIDGETS, "ksmps = " + std::to_string(ksmps), PASS_THROUGH_BODY));
    ASSERT_EQ(0, module->csoundStatus);
    ASSERT_EQ(ksmps, module->ksmps);

    const int calls = 4 * ksmps + 3;
    for (int n = 0; n < calls; ++n) {
        module->inputs[0].setVoltage(float(n + 1));
        module->process(args);
        float expected = n < ksmps ? 0.f : float(n - ksmps + 1);
        ASSERT_EQ(expected, module->outputs[0].getVoltage()) << "call " << n + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Ksmps, VelloraRackModulePassThrough, ::testing::Values(1, 32));

TEST_F(VelloraRackModuleTest, FirstPeriodAtCallKsmpsPlusOneThenParametersAreSent) {
    auto module = load(instrument("rslider channel(\"knob\") range(0, 10, 5) value(2)\n"
                                  "light channel(\"periods\")",
                                  "ksmps = 32",
                                  "kcount init 0\nkcount += 1\n"
                                  "chnset kcount, \"periods\""));
    ASSERT_EQ(0, module->csoundStatus);
    module->params[0].setValue(7.f);

    run(*module, 32);
    EXPECT_EQ(0.f, module->lights[0].value) << "no period before call 33";
    EXPECT_EQ(2.0, module->csound->GetChannel("knob")) << "only the initial value so far";

    run(*module, 1);
    EXPECT_EQ(1.f, module->lights[0].value) << "call 33 performs the first period";
    EXPECT_EQ(7.0, module->csound->GetChannel("knob")) << "sent after the first period";

    run(*module, 31);
    EXPECT_EQ(1.f, module->lights[0].value);
    run(*module, 1);
    EXPECT_EQ(2.f, module->lights[0].value) << "call 65 performs the second period";
}

TEST_F(VelloraRackModuleTest, KnobReachesItsChannelAtThePeriodAfterTheNext) {
    auto module = load(instrument("rslider channel(\"knob\") range(0, 10, 5) value(2)\n"
                                  "light channel(\"seen\")",
                                  "ksmps = 4", "kseen chnget \"knob\"\nchnset kseen, \"seen\""));
    ASSERT_EQ(0, module->csoundStatus);

    // Knob positions set before these calls; periods are performed at calls 5, 9 and 13.
    const std::map<int, float> moves = {{2, 7.f}, {3, 3.f}, {5, 8.f}, {6, 1.f}, {7, 9.f}, {9, 4.f}};
    const std::map<int, float> seenAfter = {{4, 0.f}, {5, 2.f},  {8, 2.f},
                                            {9, 8.f}, {12, 8.f}, {13, 4.f}};
    for (int call = 1; call <= 13; ++call) {
        auto move = moves.find(call);
        if (move != moves.end()) {
            module->params[0].setValue(move->second);
        }
        module->process(args);
        auto seen = seenAfter.find(call);
        if (seen != seenAfter.end()) {
            EXPECT_EQ(seen->second, module->lights[0].value) << "after call " << call;
        }
    }
}

TEST_F(VelloraRackModuleTest, InputsAreUnscaledAndOutputsAreDividedByZeroDBFS) {
    for (double zeroDBFS : {1.0, 32768.0}) {
        SCOPED_TRACE("0dbfs " + std::to_string(zeroDBFS));
        auto module = load(instrument("cvinput channel(\"in\")\n"
                                      "cvoutput channel(\"half\")\n"
                                      "cvoutput channel(\"through\")\n"
                                      "light channel(\"inlevel\")",
                                      "ksmps = 8\n0dbfs = " + std::to_string(zeroDBFS),
                                      "ain chnget \"in\"\n"
                                      "chnset ain, \"through\"\n"
                                      "chnset downsamp(ain), \"inlevel\"\n"
                                      "ahalf = 0.5 * 0dbfs\n"
                                      "chnset ahalf, \"half\""));
        ASSERT_EQ(0, module->csoundStatus);
        EXPECT_EQ(float(zeroDBFS), module->zeroDBFS);

        module->inputs[0].setVoltage(5.f);
        run(*module, 16);
        EXPECT_EQ(5.f, module->lights[0].value) << "Csound sees the input voltage as it is";
        for (int n = 0; n < 8; ++n) {
            module->process(args);
            EXPECT_EQ(0.5f, module->outputs[0].getVoltage()) << "sample " << n;
            EXPECT_EQ(float(5.0 / zeroDBFS), module->outputs[1].getVoltage()) << "sample " << n;
        }
    }
}

TEST_F(VelloraRackModuleTest, HostSampleRateOverridesTheOrchestras) {
    for (float rate : {48000.f, 96000.f}) {
        SCOPED_TRACE("host rate " + std::to_string(rate));
        APP->engine->setSampleRate(rate);
        auto module =
            load(instrument("light channel(\"rate\")", "ksmps = 16", "chnset sr, \"rate\""));
        ASSERT_EQ(0, module->csoundStatus);
        run(*module, 17);
        EXPECT_EQ(rate, module->lights[0].value);
    }
}

TEST_F(VelloraRackModuleTest, ParametersAndLightsCountOnlyTheirOwnControls) {
    auto module = load(instrument("rslider bounds(10, 10, 60, 60) channel(\"knob\") "
                                  "range(0, 10, 5) value(2)\n"
                                  "label bounds(10, 80, 60, 20) text(\"Level\")\n"
                                  "button bounds(10, 100, 60, 20) channel(\"press\") value(1)\n"
                                  "light bounds(10, 130, 20, 20) channel(\"lamp\")",
                                  "ksmps = 4",
                                  "kknob chnget \"knob\"\nkpress chnget \"press\"\n"
                                  "chnset kknob * 10 + kpress, \"lamp\""));
    ASSERT_EQ(0, module->csoundStatus);
    ASSERT_EQ(2u, module->params.size());
    ASSERT_EQ(2u, module->paramQuantities.size());
    EXPECT_EQ(1u, module->lights.size());
    EXPECT_EQ(0u, module->inputs.size());
    EXPECT_EQ(0u, module->outputs.size());

    struct Expected {
        const char* label;
        float minValue, maxValue, defaultValue;
    };
    const Expected expected[] = {{"#1", 0.f, 10.f, 5.f}, {"#2", 0.f, 1.f, 0.f}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].label);
        rack::engine::ParamQuantity* quantity = module->paramQuantities[i];
        ASSERT_NE(nullptr, quantity);
        EXPECT_EQ(module.get(), quantity->module);
        EXPECT_EQ(i, quantity->paramId);
        EXPECT_EQ(expected[i].label, quantity->label);
        EXPECT_EQ(expected[i].minValue, quantity->minValue);
        EXPECT_EQ(expected[i].maxValue, quantity->maxValue);
        EXPECT_EQ(expected[i].defaultValue, quantity->defaultValue);
        EXPECT_EQ(expected[i].defaultValue, module->params[i].value);
    }

    run(*module, 5);
    EXPECT_EQ(21.f, module->lights[0].value) << "the first period sees the controls' values";
    run(*module, 4);
    EXPECT_EQ(50.f, module->lights[0].value) << "the second sees the parameters' defaults";
    module->params[0].setValue(7.f);
    module->params[1].setValue(1.f);
    run(*module, 8);
    EXPECT_EQ(71.f, module->lights[0].value);
}

TEST_F(VelloraRackModuleTest, PortsWithoutChannelShareTheDefaultOne) {
    auto module =
        load(instrument("cvinput bounds(0, 0, 30, 30)\ncvinput bounds(0, 40, 30, 30)\n"
                        "cvoutput bounds(0, 80, 30, 30)\ncvoutput bounds(0, 120, 30, 30)",
                        "ksmps = 1", "ain chnget \"cvinput_\"\nchnset ain * 2, \"cvoutput_\""));
    ASSERT_EQ(0, module->csoundStatus);
    ASSERT_EQ(2u, module->inputs.size());
    ASSERT_EQ(2u, module->outputs.size());

    module->inputs[0].setVoltage(1.f);
    module->inputs[1].setVoltage(3.f);
    run(*module, 2);
    EXPECT_EQ(6.f, module->outputs[0].getVoltage()) << "the higher input index wins";
    EXPECT_EQ(6.f, module->outputs[1].getVoltage()) << "both outputs carry the one channel";
}

TEST_F(VelloraRackModuleTest, FailedCompileReportsOnceAndKeepsTheControls) {
    const std::string controls = "rslider channel(\"knob\")\ncvinput channel(\"in\")\n"
                                 "cvoutput channel(\"out\")\nlight channel(\"lamp\")\n";
    struct Case {
        const char* name;
        bool writeFile;
        std::string text;
        size_t controlCount;
    };
    const Case cases[] = {
        {"syntax error", true,
         instrument(controls, "ksmps = 1", "aout oscilz 1\nchnset aout, \"out\""), 1},
        {"no orchestra", true,
         controls + "<CsoundSynthesizer>\n<CsScore>\ni1 0 1\n</CsScore>\n</CsoundSynthesizer>\n",
         1},
        {"missing file", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "instrument.csd");
        if (c.writeFile) {
            std::ofstream(folder / "instrument.csd") << c.text;
        }
        plugin.slug = "instrument";

        ::testing::internal::CaptureStdout();
        std::unique_ptr<VelloraRackModule> module(new VelloraRackModule());
        if (c.controlCount > 0) {
            module->inputs[0].setVoltage(5.f);
        }
        run(*module, 10);
        std::string printed = ::testing::internal::GetCapturedStdout();

        EXPECT_EQ(1u, countOccurrences(printed, "Csound could not compile\n")) << printed;
        EXPECT_NE(0, module->csoundStatus);
        EXPECT_EQ(0, module->ksmpsIndex) << "nothing is processed";
        EXPECT_EQ(c.controlCount, module->params.size());
        EXPECT_EQ(c.controlCount, module->paramQuantities.size());
        EXPECT_EQ(c.controlCount, module->inputs.size());
        EXPECT_EQ(c.controlCount, module->outputs.size());
        EXPECT_EQ(c.controlCount, module->lights.size());
        if (c.controlCount > 0) {
            EXPECT_NE(nullptr, module->paramQuantities[0]);
            EXPECT_EQ(0.f, module->outputs[0].getVoltage());
        }
    }
}

TEST_F(VelloraRackModuleTest, EndOfScoreGroundsTheOutputsFromTheNextCall) {
    auto module = load(instrument("cvoutput channel(\"out\")\nlight channel(\"lamp\")", "ksmps = 8",
                                  "aout = 0.5\nchnset aout, \"out\"\n"
                                  "chnset 1, \"lamp\"",
                                  "i1 0 0.01"));
    ASSERT_EQ(0, module->csoundStatus);

    int endCall = 0;
    for (int call = 1; call <= 44100 && endCall == 0; ++call) {
        module->process(args);
        if (module->csoundStatus != 0) {
            endCall = call;
        }
    }
    ASSERT_NE(0, endCall) << "the score never ended";
    EXPECT_EQ(1, endCall % 8) << "the performance ends at a period boundary";
    EXPECT_EQ(0.5f, module->outputs[0].getVoltage()) << "the ending call still sends its sample";
    EXPECT_EQ(1, module->ksmpsIndex);

    run(*module, 1);
    EXPECT_EQ(0.f, module->outputs[0].getVoltage()) << "grounded from the next call on";
    module->outputs[0].setVoltage(3.f);
    run(*module, 20);
    EXPECT_EQ(3.f, module->outputs[0].getVoltage()) << "later calls touch nothing";
    EXPECT_EQ(1.f, module->lights[0].value) << "lights keep their values";
    EXPECT_EQ(1, module->ksmpsIndex);
}

TEST_F(VelloraRackModuleTest, MoreThanAThousandParameterControls) {
    const int count = 1200;
    std::string widgets;
    for (int i = 0; i < count; ++i) {
        widgets += "rslider channel(\"k" + std::to_string(i) + "\") range(0, 2000, " +
                   std::to_string(i) + ")\n";
    }
    widgets += "light channel(\"last\")";
    auto module = load(instrument(widgets, "ksmps = 1", "chnset chnget:k(\"k1199\"), \"last\""));
    ASSERT_EQ(0, module->csoundStatus);
    ASSERT_EQ(size_t(count), module->params.size());
    ASSERT_EQ(size_t(count), module->paramQuantities.size());
    for (int i = 0; i < count; ++i) {
        rack::engine::ParamQuantity* quantity = module->paramQuantities[i];
        ASSERT_NE(nullptr, quantity) << "parameter " << i;
        EXPECT_EQ(i, quantity->paramId);
        EXPECT_EQ("#" + std::to_string(i + 1), quantity->label);
        EXPECT_EQ(float(i), quantity->defaultValue);
        EXPECT_EQ(float(i), module->params[i].value);
    }

    module->params[count - 1].setValue(123.f);
    run(*module, 3);
    EXPECT_EQ(123.f, module->lights[0].value);
}

TEST_F(VelloraRackModuleTest, PortWithoutAudioChannelIsSilentAndIgnored) {
    auto module =
        load(instrument("cvinput channel(\"taken\")\ncvinput channel(\"in\")\n"
                        "cvoutput channel(\"taken\")\ncvoutput channel(\"\")\n"
                        "cvoutput channel(\"out\")",
                        "ksmps = 4\nchn_k \"taken\", 3", "ain chnget \"in\"\nchnset ain, \"out\""));
    ASSERT_EQ(0, module->csoundStatus);
    ASSERT_EQ(2u, module->inputs.size());
    ASSERT_EQ(3u, module->outputs.size());

    module->inputs[0].setVoltage(7.f);
    module->inputs[1].setVoltage(2.f);
    run(*module, 12);
    EXPECT_EQ(0.f, module->outputs[0].getVoltage()) << "clashing name";
    EXPECT_EQ(0.f, module->outputs[1].getVoltage()) << "empty name";
    EXPECT_EQ(2.f, module->outputs[2].getVoltage()) << "the other ports still work";
    EXPECT_EQ(0.0, module->csound->GetChannel("taken")) << "the input went nowhere";
}

TEST_F(VelloraRackModuleTest, ModulesSideBySideKeepToThemselves) {
    auto first = load(instrument("cvinput channel(\"in\")\ncvoutput channel(\"out\")\n"
                                 "rslider channel(\"offset\") range(0, 1, 0.25)",
                                 "ksmps = 4",
                                 "ain chnget \"in\"\nkoff chnget \"offset\"\n"
                                 "chnset ain + koff, \"out\""),
                      "first");
    auto second = load(instrument("cvinput channel(\"in\")\ncvoutput channel(\"out\")",
                                  "ksmps = 7\n0dbfs = 10",
                                  "ain chnget \"in\"\n"
                                  "chnset ain * 3, \"out\""),
                       "second");
    ASSERT_EQ(0, first->csoundStatus);
    ASSERT_EQ(0, second->csoundStatus);

    first->inputs[0].setVoltage(1.f);
    second->inputs[0].setVoltage(2.f);
    for (int call = 0; call < 40; ++call) {
        first->process(args);
        second->process(args);
    }
    EXPECT_EQ(1.25f, first->outputs[0].getVoltage());
    EXPECT_FLOAT_EQ(0.6f, second->outputs[0].getVoltage());
    EXPECT_EQ(4, first->ksmps);
    EXPECT_EQ(7, second->ksmps);
}

} // namespace
