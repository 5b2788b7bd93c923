// The player on a plain Csound file: what the orchestra sends with out, outs or outch reaches
// ports of its own at 5 V = 0dbfs, what it reads with in or ins comes from ports of its own, both
// as late as a widget section's ports; a file with such ports keeps them alone.
#include "PlayerRig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace player_test;

/// A file without a widget section: its orchestra header, one instrument, its score.
std::string plainFile(const std::string& header, const std::string& body,
                      const std::string& score = "i1 0 z") {
    return "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n" + header +
           "\ninstr 1\n" + body + "\nendin\n</CsInstruments>\n<CsScore>\n" + score +
           "\n</CsScore>\n</CsoundSynthesizer>\n";
}

/// Samples of outputs 0 and 1 while input 0 gets `input(n)` volts at sample n.
std::vector<std::vector<float>> run(PlayerRig& rig, int samples, float (*input)(int)) {
    std::vector<std::vector<float>> out(2);
    for (int n = 0; n < samples; ++n) {
        out[0].push_back(rig.process(input(n)));
        out[1].push_back(rig.module->outputs[1].getVoltage());
    }
    return out;
}

float ramp(int n) {
    return (float)(n % 50) / 10.f - 2.f;
}

float none(int) {
    return 0.f;
}

TEST(PlayerMainAudio, OutsSumsIntoTwoPortsAtFiveVoltsFullScaleAsLateAsAChannelPort) {
    // Two overlapping notes sum, as outs does in bare Csound: with 0dbfs = 2, 2 x 0.5 is 2.5 V
    // and 2 x -2 is -10 V.
    PlayerRig plain;
    ASSERT_TRUE(plain.loadAndPlay(plain.write(
        "plain.csd", plainFile("ksmps = 8\nnchnls = 2\n0dbfs = 2", "aL init 0.5\naR init -2\nouts aL, aR",
                               "i1 0 z\ni1 0 z"))));
    std::vector<std::vector<float>> heard = run(plain, 64, none);

    PlayerRig ported;
    ASSERT_TRUE(ported.loadAndPlay(ported.write(
        "ported.csd", dcInstrument(2.5))));
    std::vector<float> reference;
    for (int n = 0; n < 64; ++n)
        reference.push_back(ported.process());
    for (int n = 0; n < 64; ++n) {
        EXPECT_FLOAT_EQ(heard[0][n], reference[n]) << "sample " << n;
        EXPECT_FLOAT_EQ(heard[1][n], reference[n] == 0.f ? 0.f : -10.f) << "sample " << n;
    }
    EXPECT_TRUE(plain.drew("L"));
    EXPECT_TRUE(plain.drew("R"));
}

TEST(PlayerMainAudio, InsReadsItsOwnPortsAtFiveVoltsFullScaleAsLateAsAChannelPort) {
    PlayerRig plain;
    ASSERT_TRUE(plain.loadAndPlay(plain.write(
        "plain.csd", plainFile("ksmps = 8\nnchnls = 2\n0dbfs = 3",
                               "a1, a2 ins\nouts a1, a2 * 0.5"))));
    std::vector<std::vector<float>> heard = run(plain, 200, ramp);

    PlayerRig ported;
    ASSERT_TRUE(ported.loadAndPlay(ported.write("loop.csd", loopInstrument())));
    for (int n = 0; n < 200; ++n) {
        const float expected = ported.process(ramp(n));
        EXPECT_NEAR(heard[0][n], expected, 1e-5) << "sample " << n;
        EXPECT_NEAR(heard[1][n], 0.f, 1e-6) << "only input 0 is fed; sample " << n;
    }
    EXPECT_TRUE(plain.drew("IN L"));
}

TEST(PlayerMainAudio, OneChannelInAndOutPassTheInputAsLateAsAChannelPort) {
    // One channel each way is read and written where Csound keeps it, with no copy between.
    PlayerRig plain;
    ASSERT_TRUE(plain.loadAndPlay(
        plain.write("mono.csd", plainFile("ksmps = 8\nnchnls = 1\n0dbfs = 3", "a1 in\nout a1"))));
    std::vector<std::vector<float>> heard = run(plain, 200, ramp);

    PlayerRig ported;
    ASSERT_TRUE(ported.loadAndPlay(ported.write("loop.csd", loopInstrument())));
    for (int n = 0; n < 200; ++n)
        EXPECT_NEAR(heard[0][n], ported.process(ramp(n)), 1e-5) << "sample " << n;
}

TEST(PlayerMainAudio, SamplesThatAreNotNumbersLeaveAsZeroVoltsAndTheNoticeSaysSo) {
    PlayerRig rig;
    ASSERT_TRUE(rig.loadAndPlay(rig.write(
        "nan.csd", plainFile("ksmps = 8\nnchnls = 2\n0dbfs = 1",
                             "kminus = -1\nkzero = 0\naL = sqrt(kminus)\naR = 1 / kzero\n"
                             "outs aL, aR"))));
    std::vector<std::vector<float>> heard = run(rig, 64, none);
    for (int n = 0; n < 64; ++n) {
        EXPECT_EQ(heard[0][n], 0.f) << n;
        EXPECT_EQ(heard[1][n], 0.f) << n;
    }
    EXPECT_TRUE(rig.drew("the instrument puts out NaN"));
}

TEST(PlayerMainAudio, PortsFollowTheChannelCountsAndAWidgetSectionsPortsStayAlone) {
    struct Case {
        std::string file;
        std::vector<std::string> outputs;
        std::vector<std::string> inputs;
    };
    std::vector<std::string> sixteen;
    for (int c = 1; c <= 16; ++c)
        sixteen.push_back(std::to_string(c));
    const std::vector<Case> cases = {
        {plainFile("nchnls = 1", "out a(0)"), {"OUT"}, {"IN"}},
        {plainFile("nchnls = 4\nnchnls_i = 1", "outq a(0), a(0), a(0), a(0)"),
         {"1", "2", "3", "4"}, {"IN"}},
        {plainFile("nchnls = 20\nnchnls_i = 20", "outch 20, a(0)"), sixteen, sixteen},
        // Its own output only: Csound's input comes in as its inputs.
        {"cvoutput bounds(10, 300, 0, 0), channel(\"out\")\n" +
             plainFile("nchnls = 2", "chnset a(0), \"out\""),
         {}, {"IN L", "IN R"}},
        {loopInstrument(), {}, {}},
    };
    for (const Case& c : cases) {
        PlayerRig rig;
        ASSERT_TRUE(rig.loadAndPlay(rig.write("f.csd", c.file))) << c.file;
        std::vector<std::string> drawn = rig.drawnTexts();
        int outputs = 0, inputs = 0;
        for (const VelloraControl& control : rig.panel->shownDescription()->controls) {
            if (control.mainChannel > 0)
                ++(control.type == "cvoutput" ? outputs : inputs);
        }
        EXPECT_EQ(outputs, (int)c.outputs.size()) << c.file;
        EXPECT_EQ(inputs, (int)c.inputs.size()) << c.file;
        for (const std::string& label : c.inputs)
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), label), drawn.end()) << label;
        for (const std::string& label : c.outputs)
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), label), drawn.end()) << label;
    }
}

} // namespace
