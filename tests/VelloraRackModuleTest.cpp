// The module on the real Csound: each test writes a small instrument into a plug-in folder of its
// own (the rig points pluginInstance at it) and drives the module sample by sample.
#include "VelloraRackModule.hpp"
#include "MeasuredPitch.hpp"
#include "PluginFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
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

// Matches may overlap, because the search resumes one character after the last hit: "aa" is found
// twice in "aaa".
size_t countOccurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// gtest builds a new fixture for each test, so the rig with its folder and plug-in is not carried
// from one test to the next.
class VelloraRackModuleTest : public ::testing::Test {
protected:
    // A module whose plug-in slug is `slug`, after writing `text` to `<slug>.csd`.
    std::unique_ptr<VelloraRackModule> load(const std::string& text,
                                            const std::string& slug = "instrument") {
        // The module finds its file through the slug, so the slug must be set before the rig
        // writes the text and builds the module. A second load under the same slug replaces the
        // first text; two modules with different files need two slugs.
        plugin.slug = slug;
        return rig.module(text);
    }

    // One call is one sample. The arguments stay at 44100 even where a test gives the engine
    // another rate; tests that need them to agree call process themselves.
    void run(VelloraRackModule& module, int calls) {
        for (int i = 0; i < calls; ++i) {
            module.process(args);
        }
    }

    // Members are initialised in the order of declaration, so the rig has to stand before the two
    // references that are bound to its parts.
    support::PluginFolder rig;
    const fs::path& folder = rig.path();
    rack::plugin::Plugin& plugin = rig.plugin;
    rack::engine::Module::ProcessArgs args = {44100.f, 1.f / 44100.f};
};

const char* PASS_THROUGH_WIDGETS = "cvinput bounds(10, 10, 30, 30) channel(\"in\")\n"
                                   "cvoutput bounds(10, 50, 30, 30) channel(\"out\")";
// ain is an audio variable, so the channel carries a whole period of samples rather than one value
// per period.
const char* PASS_THROUGH_BODY = "ain chnget \"in\"\nchnset ain, \"out\"";

class VelloraRackModulePassThrough : public VelloraRackModuleTest,
                                     public ::testing::WithParamInterface<int> {};

// A period can be performed only when ksmps input samples have been gathered, so the first period
// runs at call ksmps + 1 and its first output is the voltage of call 1. With ksmps = 32, call 33
// gives back 1 V.
TEST_P(VelloraRackModulePassThrough, OutputIsInputDelayedByKsmps) {
    const int ksmps = GetParam();
    auto module = load(
        instrument(PASS_THROUGH_WIDGETS, "ksmps = " + std::to_string(ksmps), PASS_THROUGH_BODY));
    // A status of 0 means compiled and still performing. It is asserted before the module is
    // driven because a failed compile or an ended score makes it nonzero, and the later values
    // would then say nothing.
    ASSERT_EQ(0, module->instrument->status());
    ASSERT_EQ(ksmps, module->instrument->ksmps());

    // Four full periods and three samples more, so the check crosses several period boundaries and
    // stops inside a period when ksmps is 32: 131 calls, with periods performed at calls 33, 65,
    // 97 and 129.
    const int calls = 4 * ksmps + 3;
    for (int n = 0; n < calls; ++n) {
        // The ramp starts at 1, so the first real sample differs from the silence before it, and a
        // shift by one sample shows as a wrong whole number. Whole numbers this small are exact in
        // a float, which allows the equality check below.
        module->inputs[0].setVoltage(float(n + 1));
        module->process(args);
        float expected = n < ksmps ? 0.f : float(n - ksmps + 1);
        ASSERT_EQ(expected, module->outputs[0].getVoltage()) << "call " << n + 1;
    }
}

// With 1, each call after the first performs a period; with 32, most calls only move samples in
// and out of the buffers.
INSTANTIATE_TEST_SUITE_P(Ksmps, VelloraRackModulePassThrough, ::testing::Values(1, 32));

// This fixes the order of work inside a period call: perform, read the lights, then send the
// parameters. The orchestra counts its own periods, so the light tells how many have been
// performed.
TEST_F(VelloraRackModuleTest, FirstPeriodAtCallKsmpsPlusOneThenParametersAreSent) {
    auto module = load(instrument("rslider channel(\"knob\") range(0, 10, 5) value(2)\n"
                                  "light channel(\"periods\")",
                                  "ksmps = 32",
                                  "kcount init 0\nkcount += 1\n"
                                  "chnset kcount, \"periods\""));
    ASSERT_EQ(0, module->instrument->status());
    // The value differs from both value(2) and the default 5, so the channel shows which of the
    // three it has received.
    module->params[0].setValue(7.f);

    // These calls only gather the first 32 input samples.
    run(*module, 32);
    EXPECT_EQ(0.f, module->lights[0].value) << "no period before call 33";
    EXPECT_EQ(2.0, module->instrument->csound().GetChannel("knob"))
        << "only the initial value so far";

    run(*module, 1);
    EXPECT_EQ(1.f, module->lights[0].value) << "call 33 performs the first period";
    EXPECT_EQ(7.0, module->instrument->csound().GetChannel("knob"))
        << "sent after the first period";

    // Calls 34 to 64 stay within the first period, so the count must not move.
    run(*module, 31);
    EXPECT_EQ(1.f, module->lights[0].value);
    run(*module, 1);
    EXPECT_EQ(2.f, module->lights[0].value) << "call 65 performs the second period";
}

// Parameters are sent after a period is performed, so a knob position is first heard one period
// later. The period at call 5 still reads the initial 2, and the 8 set before call 5 is sent at
// its end and read at call 9.
TEST_F(VelloraRackModuleTest, KnobReachesItsChannelAtThePeriodAfterTheNext) {
    auto module = load(instrument("rslider channel(\"knob\") range(0, 10, 5) value(2)\n"
                                  "light channel(\"seen\")",
                                  "ksmps = 4", "kseen chnget \"knob\"\nchnset kseen, \"seen\""));
    ASSERT_EQ(0, module->instrument->status());

    // Knob positions set before these calls; periods are performed at calls 5, 9 and 13.
    const std::map<int, float> moves = {{2, 7.f}, {3, 3.f}, {5, 8.f}, {6, 1.f}, {7, 9.f}, {9, 4.f}};
    // The moves to 7, 3, 1 and 9 never show, because a later move replaces them before the next
    // period call sends the knob. Calls 8 and 12 check that a light holds its value between
    // periods.
    const std::map<int, float> seenAfter = {{4, 0.f}, {5, 2.f},  {8, 2.f},
                                            {9, 8.f}, {12, 8.f}, {13, 4.f}};
    for (int call = 1; call <= 13; ++call) {
        auto move = moves.find(call);
        if (move != moves.end()) {
            // The knob moves before process, so a move listed for a period call is the one which
            // that call sends.
            module->params[0].setValue(move->second);
        }
        module->process(args);
        auto seen = seenAfter.find(call);
        if (seen != seenAfter.end()) {
            EXPECT_EQ(seen->second, module->lights[0].value) << "after call " << call;
        }
    }
}

// The timing is the same as with chnget and chnset: the 7 set before call 2 is sent at the end of
// the period at call 5 and read by the one at call 9. Sending it before performing would already
// show 7 at call 5.
TEST_F(VelloraRackModuleTest, InvalueReadsAKnobAndOutvalueDrivesALightAsChngetAndChnsetDo) {
    auto module = load(instrument("rslider channel(\"knob\") range(0, 10, 5) value(2)\n"
                                  "light channel(\"seen\")",
                                  "ksmps = 4", "kseen invalue \"knob\"\noutvalue \"seen\", kseen"));
    ASSERT_EQ(0, module->instrument->status());
    const std::map<int, float> seenAfter = {{4, 0.f}, {5, 2.f}, {9, 7.f}};
    for (int call = 1; call <= 9; ++call) {
        if (call == 2)
            module->params[0].setValue(7.f);
        module->process(args);
        auto seen = seenAfter.find(call);
        if (seen != seenAfter.end()) {
            EXPECT_EQ(seen->second, module->lights[0].value) << "after call " << call;
        }
    }
}

// The header names 0dbfs, so instrument() leaves out its own line. An output of half of full scale
// must give 0.5 under either setting, while a 5 V input passed straight through comes out as 5 or
// as 5 / 32768.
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
        ASSERT_EQ(0, module->instrument->status());
        EXPECT_EQ(float(zeroDBFS), module->instrument->zeroDBFS());

        module->inputs[0].setVoltage(5.f);
        // With ksmps = 8 the periods start at calls 9 and 17. Sixteen calls perform the first and
        // use up its samples, so the eight calls below read exactly the second period.
        run(*module, 16);
        EXPECT_EQ(5.f, module->lights[0].value) << "Csound sees the input voltage as it is";
        for (int n = 0; n < 8; ++n) {
            module->process(args);
            EXPECT_EQ(0.5f, module->outputs[0].getVoltage()) << "sample " << n;
            // Both full scales are powers of two, so the division is exact and needs no tolerance.
            EXPECT_EQ(float(5.0 / zeroDBFS), module->outputs[1].getVoltage()) << "sample " << n;
        }
    }
}

TEST_F(VelloraRackModuleTest, HostSampleRateOverridesTheOrchestras) {
    for (float rate : {48000.f, 96000.f}) {
        SCOPED_TRACE("host rate " + std::to_string(rate));
        // The rate is set before the module is made: the module is not added to the engine here,
        // so it has to take the rate as it is built.
        APP->engine->setSampleRate(rate);
        auto module =
            load(instrument("light channel(\"rate\")", "ksmps = 16", "chnset sr, \"rate\""));
        ASSERT_EQ(0, module->instrument->status());
        // The arguments still say 44100 and so does the file's sr line, so the value in the light
        // can only have come from the engine.
        run(*module, 17);
        EXPECT_EQ(rate, module->lights[0].value);
    }
}

// The label widget between the controls must not use up an index: the button is still parameter 1
// and is shown as "#2".
TEST_F(VelloraRackModuleTest, ParametersAndLightsCountOnlyTheirOwnControls) {
    auto module = load(instrument("rslider bounds(10, 10, 60, 60) channel(\"knob\") "
                                  "range(0, 10, 5) value(2)\n"
                                  "label bounds(10, 80, 60, 20) text(\"Level\")\n"
                                  "button bounds(10, 100, 60, 20) channel(\"press\") value(1)\n"
                                  "light bounds(10, 130, 20, 20) channel(\"lamp\")",
                                  "ksmps = 4",
                                  "kknob chnget \"knob\"\nkpress chnget \"press\"\n"
                                  "chnset kknob * 10 + kpress, \"lamp\""));
    ASSERT_EQ(0, module->instrument->status());
    ASSERT_EQ(2u, module->params.size());
    ASSERT_EQ(2u, module->paramQuantities.size());
    EXPECT_EQ(1u, module->lights.size());
    EXPECT_EQ(0u, module->inputs.size());
    EXPECT_EQ(0u, module->outputs.size());

    struct Expected {
        const char* label;
        float minValue, maxValue, defaultValue;
    };
    // The third number of range gives the knob's default, not value(2), and the button's default
    // is 0 in spite of value(1). The value() numbers reach only the channels, as the first period
    // shows.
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

    // Call 5 performs the first period with the initial channel values: 2 * 10 + 1 = 21. The
    // parameters are sent after it.
    run(*module, 5);
    EXPECT_EQ(21.f, module->lights[0].value) << "the first period sees the controls' values";
    // Call 9 reads what call 5 sent: 5 * 10 + 0 = 50.
    run(*module, 4);
    EXPECT_EQ(50.f, module->lights[0].value) << "the second sees the parameters' defaults";
    module->params[0].setValue(7.f);
    module->params[1].setValue(1.f);
    // Eight calls are needed: call 13 sends the new positions at its end, and call 17 is the first
    // to perform with them, giving 7 * 10 + 1 = 71.
    run(*module, 8);
    EXPECT_EQ(71.f, module->lights[0].value);
}

// A port without a channel name uses its widget type followed by an underscore, so ports of one
// kind meet in one channel.
TEST_F(VelloraRackModuleTest, PortsWithoutChannelShareTheDefaultOne) {
    auto module =
        load(instrument("cvinput bounds(0, 0, 30, 30)\ncvinput bounds(0, 40, 30, 30)\n"
                        "cvoutput bounds(0, 80, 30, 30)\ncvoutput bounds(0, 120, 30, 30)",
                        "ksmps = 1", "ain chnget \"cvinput_\"\nchnset ain * 2, \"cvoutput_\""));
    ASSERT_EQ(0, module->instrument->status());
    ASSERT_EQ(2u, module->inputs.size());
    ASSERT_EQ(2u, module->outputs.size());

    module->inputs[0].setVoltage(1.f);
    module->inputs[1].setVoltage(3.f);
    // The first call stores the inputs and the second performs them. The 3 V of input 1 replaces
    // the 1 V of input 0, giving 3 * 2 = 6; a sum of the two would give 8.
    run(*module, 2);
    EXPECT_EQ(6.f, module->outputs[0].getVoltage()) << "the higher input index wins";
    EXPECT_EQ(6.f, module->outputs[1].getVoltage()) << "both outputs carry the one channel";
}

TEST_F(VelloraRackModuleTest, FailedCompileReportsOnceAndKeepsTheControls) {
    // There is one control of each kind, so a single controlCount describes the parameters,
    // quantities, inputs, outputs and lights alike.
    const std::string controls = "rslider channel(\"knob\")\ncvinput channel(\"in\")\n"
                                 "cvoutput channel(\"out\")\nlight channel(\"lamp\")\n";
    struct Case {
        const char* name;
        bool writeFile;
        std::string text;
        size_t controlCount;
    };
    // The widgets are read apart from the compile: the first two files yield their controls
    // although Csound rejects them, and a missing file yields none.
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
        // The file of the previous case has to go, or the missing file case would find it.
        fs::remove(folder / "instrument.csd");
        if (c.writeFile) {
            // The stream is a temporary that closes at the end of the statement, so the text is on
            // disk before the module reads it.
            std::ofstream(folder / "instrument.csd") << c.text;
        }
        plugin.slug = "instrument";

        ::testing::internal::CaptureStdout();
        std::unique_ptr<VelloraRackModule> module(new VelloraRackModule());
        // The missing file gives no ports, so index 0 does not exist there.
        if (c.controlCount > 0) {
            module->inputs[0].setVoltage(5.f);
        }
        // Output is still being captured, so a message repeated by process would raise the count
        // above one.
        run(*module, 10);
        std::string printed = ::testing::internal::GetCapturedStdout();

        EXPECT_EQ(1u, countOccurrences(printed, "Csound could not compile\n")) << printed;
        EXPECT_NE(0, module->instrument->status());
        EXPECT_EQ(0, module->instrument->position()) << "nothing is processed";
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

// The score lasts 0.01 s, about 441 samples, so the performance ends well inside the loop's limit
// of one second of calls.
TEST_F(VelloraRackModuleTest, EndOfScoreGroundsTheOutputsFromTheNextCall) {
    auto module = load(instrument("cvoutput channel(\"out\")\nlight channel(\"lamp\")", "ksmps = 8",
                                  "aout = 0.5\nchnset aout, \"out\"\n"
                                  "chnset 1, \"lamp\"",
                                  "i1 0 0.01"));
    ASSERT_EQ(0, module->instrument->status());

    int endCall = 0;
    for (int call = 1; call <= 44100 && endCall == 0; ++call) {
        module->process(args);
        if (module->instrument->status() != 0) {
            endCall = call;
        }
    }
    ASSERT_NE(0, endCall) << "the score never ended";
    // Csound reports the end when asked for another period, and that happens at calls 9, 17, 25
    // and so on, one past a multiple of 8.
    EXPECT_EQ(1, endCall % 8) << "the performance ends at a period boundary";
    EXPECT_EQ(0.5f, module->outputs[0].getVoltage()) << "the ending call still sends its sample";
    // The ending call still moved one sample on, and the position must stay there afterwards.
    EXPECT_EQ(1, module->instrument->position());

    run(*module, 1);
    EXPECT_EQ(0.f, module->outputs[0].getVoltage()) << "grounded from the next call on";
    // A voltage set from outside shows whether the outputs are grounded once or again at each
    // call: if they were grounded again, this 3 would be lost.
    module->outputs[0].setVoltage(3.f);
    run(*module, 20);
    EXPECT_EQ(3.f, module->outputs[0].getVoltage()) << "later calls touch nothing";
    EXPECT_EQ(1.f, module->lights[0].value) << "lights keep their values";
    EXPECT_EQ(1, module->instrument->position());
}

TEST_F(VelloraRackModuleTest, MoreThanAThousandParameterControls) {
    const int count = 1200;
    std::string widgets;
    for (int i = 0; i < count; ++i) {
        // Each knob gets its own index as its default, so a quantity stored at the wrong place is
        // found by its value.
        widgets += "rslider channel(\"k" + std::to_string(i) + "\") range(0, 2000, " +
                   std::to_string(i) + ")\n";
    }
    widgets += "light channel(\"last\")";
    auto module = load(instrument(widgets, "ksmps = 1", "chnset chnget:k(\"k1199\"), \"last\""));
    ASSERT_EQ(0, module->instrument->status());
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

    // The last knob is the one a limit on the list would cut off. With ksmps = 1, call 2 performs
    // the first period and then sends 123, and call 3 reads it.
    module->params[count - 1].setValue(123.f);
    run(*module, 3);
    EXPECT_EQ(123.f, module->lights[0].value);
}

// chn_k declares "taken" as a control channel, so the audio ports of that name cannot use it. They
// still count as ports, which leaves "in" at input 1 and "out" at output 2.
TEST_F(VelloraRackModuleTest, PortWithoutAudioChannelIsSilentAndIgnored) {
    auto module =
        load(instrument("cvinput channel(\"taken\")\ncvinput channel(\"in\")\n"
                        "cvoutput channel(\"taken\")\ncvoutput channel(\"\")\n"
                        "cvoutput channel(\"out\")",
                        "ksmps = 4\nchn_k \"taken\", 3", "ain chnget \"in\"\nchnset ain, \"out\""));
    ASSERT_EQ(0, module->instrument->status());
    ASSERT_EQ(2u, module->inputs.size());
    ASSERT_EQ(3u, module->outputs.size());

    module->inputs[0].setVoltage(7.f);
    module->inputs[1].setVoltage(2.f);
    // The periods run at calls 5 and 9, so the outputs now hold samples of the second one.
    run(*module, 12);
    EXPECT_EQ(0.f, module->outputs[0].getVoltage()) << "clashing name";
    EXPECT_EQ(0.f, module->outputs[1].getVoltage()) << "empty name";
    EXPECT_EQ(2.f, module->outputs[2].getVoltage()) << "the other ports still work";
    EXPECT_EQ(0.0, module->instrument->csound().GetChannel("taken")) << "the input went nowhere";
}

// The two modules differ in slug, ksmps and full scale but share channel names, so a channel,
// buffer or setting common to both would show up in the other's output.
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
    ASSERT_EQ(0, first->instrument->status());
    ASSERT_EQ(0, second->instrument->status());

    first->inputs[0].setVoltage(1.f);
    second->inputs[0].setVoltage(2.f);
    // The calls alternate, so the periods interleave: the first module performs at calls 5, 9, 13
    // and the second at 8, 15, 22. At call 29 both perform.
    for (int call = 0; call < 40; ++call) {
        first->process(args);
        second->process(args);
    }
    // 1 + 0.25 is exact in a float. The second module gives 2 * 3 / 10 = 0.6, which is not, hence
    // the tolerant comparison there.
    EXPECT_EQ(1.25f, first->outputs[0].getVoltage());
    EXPECT_FLOAT_EQ(0.6f, second->outputs[0].getVoltage());
    EXPECT_EQ(4, first->instrument->ksmps());
    EXPECT_EQ(7, second->instrument->ksmps());
}

} // namespace

namespace {

// The engine owns the modules added to it: this one hands it back before the test deletes it.
class InEngine {
public:
    // A module has to be in the engine to be told of a rate change. Declare this object after the
    // pointer that owns the module: locals are destroyed in reverse order, so the module leaves
    // the engine before it is deleted.
    explicit InEngine(rack::engine::Module* module) : module(module) {
        APP->engine->addModule(module);
    }
    ~InEngine() { APP->engine->removeModule(module); }

private:
    rack::engine::Module* module;
};

// A sine at the knob's frequency, with Csound's own rate sent back through a light.
const char* SINE_WIDGETS = "rslider channel(\"hz\") range(100, 2000, 440)\n"
                           "light channel(\"sr\")\ncvoutput channel(\"out\")";
// The frequency is read at control rate, so a knob move changes the pitch while the note sounds.
const char* SINE_BODY = "khz chnget \"hz\"\naout oscili 0.5, khz\nchnset aout, \"out\"\n"
                        "chnset sr, \"sr\"";

// Files written while a module lives are what a user's later edits are: the module reads its file
// again only when it compiles.
void rewrite(const fs::path& file, const std::string& text) {
    // The old text is cut off first, and the temporary stream closes at the end of the statement,
    // so the next compile reads the complete new file.
    std::ofstream(file, std::ios::trunc) << text;
}

} // namespace

TEST_F(VelloraRackModuleTest, RateChangeRecreatesCsoundAndKeepsWhatTheHostHolds) {
    struct Case {
        const char* name;
        float from, to;
        bool runFirst;
    };
    const Case cases[] = {
        {"patch opened at 48 kHz", 44100.f, 48000.f, false},
        {"48 to 96 kHz while running", 48000.f, 96000.f, true},
        {"the rate it already has", 44100.f, 44100.f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        APP->engine->setSampleRate(c.from);
        auto module = load(instrument(SINE_WIDGETS, "ksmps = 32", SINE_BODY));
        InEngine added(module.get());
        ASSERT_EQ(0, module->instrument->status());
        // The position differs from the default 440, so the pitch measured at the end shows that
        // the parameter outlived the new instance.
        module->params[0].setValue(1000.f);
        // The addresses are kept to compare later: equal ones show that the list and the quantity
        // were left in place, not rebuilt with the same content.
        const VelloraControl* controls = module->controls.data();
        const rack::engine::ParamQuantity* quantity = module->paramQuantities[0];
        if (c.runFirst) {
            run(*module, 100);
            ASSERT_EQ(c.from, module->lights[0].value);
        }
        const int indexBefore = module->instrument->position();
        const VelloraCsoundInstrument* before = module->instrument.get();

        ::testing::internal::CaptureStdout();
        // The engine passes the change on to the module added above, which compiles again before
        // this call returns.
        APP->engine->setSampleRate(c.to);
        ::testing::internal::GetCapturedStdout();
        const bool changed = c.from != c.to;
        EXPECT_EQ(changed, module->instrument.get() != before)
            << "a new instance only for a new rate";
        EXPECT_EQ(changed ? 0 : indexBefore, module->instrument->position());
        EXPECT_EQ(controls, module->controls.data()) << "the control list is not read again";
        EXPECT_EQ(3u, module->controls.size());
        EXPECT_EQ(quantity, module->paramQuantities[0]) << "the host's quantities stay";
        EXPECT_EQ(1u, module->params.size());
        EXPECT_EQ(1000.f, module->params[0].getValue());
        EXPECT_EQ(1u, module->lights.size());
        EXPECT_EQ(1u, module->outputs.size());
        if (changed) {
            // A new instance does not clear the lights: they still show the old rate if a period
            // had run, or 0 if none had.
            EXPECT_EQ(c.runFirst ? c.from : 0.f, module->lights[0].value)
                << "lights keep their values until the next period";
            EXPECT_EQ(0.f, module->outputs[0].getVoltage());
        }

        std::vector<float> out;
        // Half a second of samples is collected, with arguments that match the new rate.
        for (int call = 0; call < int(c.to) / 2; ++call) {
            module->process({c.to, 1.f / c.to});
            out.push_back(module->outputs[0].getVoltage());
        }
        if (changed) {
            for (int call = 0; call < 32; ++call)
                ASSERT_EQ(0.f, out[call]) << "silent before the first period, call " << call + 1;
        }
        EXPECT_EQ(c.to, module->lights[0].value) << "Csound's own sr";
        // An instance left at the old rate would be off by the ratio of the rates: at 96000
        // instead of 48000 the 1000 Hz tone would measure 2000 Hz, far outside the 2 Hz allowed.
        EXPECT_NEAR(1000.0, measuredPitch(out, c.to), 2.0) << "the knob's pitch at the new rate";
    }
}

TEST_F(VelloraRackModuleTest, FailedCompileTriesAgainAtTheNextRate) {
    const std::string broken = instrument(SINE_WIDGETS, "ksmps = 32", "aout nosuchopcode 1, 2");
    ::testing::internal::CaptureStdout();
    auto module = load(broken);
    InEngine added(module.get());
    APP->engine->setSampleRate(48000.f);
    std::string printed = ::testing::internal::GetCapturedStdout();
    // One report comes from building the module and one from the change to 48000.
    EXPECT_EQ(2u, countOccurrences(printed, "Csound could not compile\n")) << printed;
    EXPECT_NE(0, module->instrument->status());
    run(*module, 100);
    EXPECT_EQ(0.f, module->outputs[0].getVoltage());
    EXPECT_EQ(0, module->instrument->position());
    ASSERT_NE(nullptr, module->notices.shown());

    // The fix also adds a port: the module keeps the list it was made with, as the host does.
    rewrite(folder / "instrument.csd",
            instrument(std::string(SINE_WIDGETS) + "\ncvinput channel(\"in\")", "ksmps = 32",
                       SINE_BODY));
    ::testing::internal::CaptureStdout();
    APP->engine->setSampleRate(96000.f);
    printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, countOccurrences(printed, "Csound could not compile")) << printed;
    ASSERT_EQ(0, module->instrument->status());
    EXPECT_EQ(nullptr, module->notices.shown()) << "a running module shows no notice";
    // The file now describes four controls, but the module keeps its three, and the new input does
    // not appear.
    EXPECT_EQ(3u, module->controls.size());
    EXPECT_EQ(0u, module->inputs.size());
    // Call 33 performs the first period of the new instance, the earliest moment at which the
    // light can show the new rate.
    run(*module, 33);
    EXPECT_EQ(96000.f, module->lights[0].value);
}

TEST_F(VelloraRackModuleTest, EndedPerformanceStartsAgainAtTheNextRate) {
    APP->engine->setSampleRate(44100.f);
    // 0.1 s is 4410 samples at 44100 and 4800 at 48000, both whole multiples of ksmps = 10, so the
    // end falls on an exact call: 4421 and then 4811.
    auto module = load(instrument("cvoutput channel(\"out\")", "ksmps = 10",
                                  "chnset a(0.5), \"out\"", "i1 0 0.1"));
    InEngine added(module.get());
    // The call at which the performance ends, counted from now.
    auto callsToEnd = [&](float rate) {
        for (int call = 1; call <= int(rate); ++call) {
            module->process({rate, 1.f / rate});
            if (module->instrument->status() != 0)
                return call;
        }
        // 0 stands for no end within one second of calls; the calls are counted from 1, so it
        // cannot be mistaken for a real one.
        return 0;
    };
    // 0.1 s of score after the first ksmps calls, then the period that reports the end.
    EXPECT_EQ(10 + 4410 + 1, callsToEnd(44100.f));
    const VelloraNotice* ended = module->notices.shown();
    ASSERT_NE(nullptr, ended);
    EXPECT_EQ("Csound performance ended at 0.100 s:", ended->heading);
    EXPECT_EQ("the score is over; keep the instrument on with i1 0 z", ended->detail);

    ::testing::internal::CaptureStdout();
    APP->engine->setSampleRate(48000.f);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, module->instrument->status()) << "the score starts again";
    EXPECT_EQ(nullptr, module->notices.shown());
    EXPECT_EQ(10 + 4800 + 1, callsToEnd(48000.f));
    // This compares addresses, not text: a notice has to stay alive after it is no longer shown,
    // since the pointer taken before the rate change is used again here.
    EXPECT_EQ(ended, module->notices.shown()) << "the same text shows the notice already kept";
}

// Under the sanitizers this is the leak check: every instance, buffer and notice of a change is
// released by the next one or by the module.
TEST_F(VelloraRackModuleTest, HundredRateChangesLeaveOneWorkingInstance) {
    // The score lasts 0.001 s, less than two periods of 32 samples at either rate of the loop, so
    // the performance is over within the 100 calls after each change and leaves a notice.
    auto module = load(instrument(SINE_WIDGETS, "ksmps = 32", SINE_BODY, "i1 0 0.001"));
    InEngine added(module.get());
    ::testing::internal::CaptureStdout();
    for (int change = 0; change < 100; ++change) {
        // The rates alternate, so a change never asks for the rate set just before it, which would
        // keep the old instance.
        float rate = change % 2 == 0 ? 48000.f : 44100.f;
        APP->engine->setSampleRate(rate);
        run(*module, 100);
        ASSERT_NE(nullptr, module->notices.shown()) << "change " << change;
    }
    APP->engine->setSampleRate(96000.f);
    ::testing::internal::GetCapturedStdout();
    // 33 calls perform just one period. At 96000 the score covers 96 samples, or three periods, so
    // the status is still 0 here.
    run(*module, 33);
    EXPECT_EQ(0, module->instrument->status());
    EXPECT_EQ(96000.f, module->lights[0].value);
}

TEST_F(VelloraRackModuleTest, CompileErrorIsKeptWithItsLineAndStillPrinted) {
    // Line 11 of these files is the first line of instrument 1.
    struct Case {
        // detail is the whole text the notice must hold, while printed is a part of what Csound
        // itself writes to the error stream.
        const char* name;
        std::string text;
        const char* detail;
        const char* printed;
    };
    const Case cases[] = {
        {"syntax error",
         instrument("cvoutput channel(\"out\")", "ksmps = 32", "a1 oscili 0.5, 440\na2 a1 a1"),
         "line 12: syntax error, unexpected T_IDENT (token \"a1\")",
         "error: syntax error, unexpected T_IDENT"},
        {"variable used before it is set",
         instrument("cvoutput channel(\"out\")", "ksmps = 32", "a1 oscili kamp, 440"),
         // Csound's own number, which names the line before for this error.
         "line 10: Variable 'kamp' used before defined", "Variable 'kamp' used before defined"},
        {"unknown option",
         "<CsoundSynthesizer>\n<CsOptions>\n--no-such-option\n</CsOptions>\n"
         "</CsoundSynthesizer>\n",
         "unknown long option: '--no-such-option'", "unknown long option"},
        {"instrument 0 failing as it starts",
         instrument("cvoutput channel(\"out\")",
                    "ksmps = 32\ngiSound ftgen 0, 0, 0, 1, \"no-such-sound.wav\", 0, 0, 0",
                    "a1 = 0"),
         "line 10: INIT ERROR in instr 0 (opcode ftgen.iS) ftgen error", "INIT ERROR in instr 0"},
        {"no file", "", "Reading CSD failed (No such file or directory)... stopping",
         "Reading CSD failed"},
        {"no instrument",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0binary",
                     16),
         "Could not find <CsoundSynthesizer> tag in CSD file.", "Could not find"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's file is removed, so that the case without a file really finds none.
        fs::remove(folder / "instrument.csd");
        if (!c.text.empty())
            rewrite(folder / "instrument.csd", c.text);
        plugin.slug = "instrument";
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Both streams are captured while the module is built: Csound's own messages go to the
        // error stream and the module's single report to standard output, and keeping the notice
        // must silence neither.
        std::unique_ptr<VelloraRackModule> module(new VelloraRackModule());
        std::string errors = ::testing::internal::GetCapturedStderr();
        std::string printed = ::testing::internal::GetCapturedStdout();

        EXPECT_NE(std::string::npos, errors.find(c.printed))
            << "Csound's messages go on: " << errors;
        EXPECT_EQ(1u, countOccurrences(printed, "Csound could not compile\n")) << printed;
        const VelloraNotice* notice = module->notices.shown();
        ASSERT_NE(nullptr, notice);
        EXPECT_EQ("Csound could not compile", notice->heading);
        EXPECT_EQ(c.detail, notice->detail);
    }
}
