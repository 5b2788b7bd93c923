// The player on a file without a widget section: a knob per channel that the orchestra declares
// as an input, a light per one it declares as an output, invalue and outvalue on the same
// channels, the channels it reads undeclared named; and a score that ends, with Restart.
#include "Inspect.hpp"
#include "PlayerRig.hpp"
#include "player/VelloraDefaultPanel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace player_test;

// Small instruments without a widget section are played in a PlayerRig, and the panel built from
// their channel declarations is checked. plainFile() completes the file, and shownControl() finds
// a control with the slot that ties it to the module's params or lights. A value goes from
// params[slot] through a channel into Csound and returns as a voltage or a brightness while
// rig.process() runs. Where an instance is replaced, playingGeneration is read first, then
// settle() and processUntilNewInstance() must succeed before results are checked. The search for
// undeclared reads is also tested directly on text.
std::string plainFile(const std::string& header, const std::string& body,
                      const std::string& score = "i1 0 z") {
    // The header goes before instr 1, where global declarations belong. In the default score, `z`
    // as duration keeps the note sounding for as long as a test can run.
    return "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nksmps = 8\n"
           "nchnls = 2\n0dbfs = 1\n" +
           header + "\ninstr 1\n" + body + "\nendin\n</CsInstruments>\n<CsScore>\n" + score +
           "\n</CsScore>\n</CsoundSynthesizer>\n";
}

// After the name come the mode (1 input, 2 output), the type (1 whole numbers, 2 linear), then
// default, minimum and maximum. The first three are inputs, with linear hints, whole-number hints
// and no hints; `meter` is the output.
const char* const DECLARATIONS = "chn_k \"cutoff\", 1, 2, 1000, 100, 8000\n"
                                 "chn_k \"steps\", 1, 1, 3, 0, 7\n"
                                 "chn_k \"plain\", 1\n"
                                 "chn_k \"meter\", 2\n";

/// The shown control on `channel` of `type`, with its slot; null when there is none.
const VelloraControl* shownControl(PlayerRig& rig, const std::string& type,
                                   const std::string& channel, int* slot = nullptr) {
    // The panel is stepped first, as in a frame of the interface, so the lookup sees what it shows
    // after that step.
    rig.panel->step();
    const std::shared_ptr<const VelloraPlayerDescription>& shown = rig.panel->shownDescription();
    if (!shown)
        return nullptr;
    // controls and slotOfControl run in parallel by index. The first match wins. Without a match
    // *slot keeps its old value, which is why callers start it at -1.
    for (size_t i = 0; i < shown->controls.size(); ++i) {
        if (shown->controls[i].type == type && shown->controls[i].channel == channel) {
            if (slot)
                *slot = shown->slotOfControl[i];
            // Points into the description that the panel's shared pointer holds, so use it before
            // the panel can change to another one.
            return &shown->controls[i];
        }
    }
    return nullptr;
}

TEST(PlayerDefaultPanel, DeclaredInputsGetKnobsWithTheirHintsAndOutputsGetLights) {
    PlayerRig rig;
    ASSERT_TRUE(rig.loadAndPlay(
        rig.write("My Synth.csd", plainFile(DECLARATIONS, "aL init 0\nouts aL, aL"))));
    rig.panel->step();
    // Must hold before the next line dereferences the description.
    ASSERT_TRUE(rig.panel->shownDescription());
    EXPECT_EQ(120, rig.panel->shownDescription()->width);
    EXPECT_TRUE(rig.drew("My Synth")) << "the file's name is the title";

    struct Knob {
        const char* channel;
        float minimum, maximum, defaultValue;
        bool snaps;
    };
    // The order differs from chn_k's: the hints 1000, 100, 8000 of `cutoff` (default, minimum,
    // maximum) appear here as 100, 8000, 1000.
    const Knob knobs[] = {
        {"cutoff", 100.f, 8000.f, 1000.f, false},
        {"steps", 0.f, 7.f, 3.f, true},
        // No hints: a knob from 0 to 1.
        {"plain", 0.f, 1.f, 0.f, false},
    };
    for (const Knob& expected : knobs) {
        SCOPED_TRACE(expected.channel);
        int slot = -1;
        const VelloraControl* knob = shownControl(rig, "rslider", expected.channel, &slot);
        ASSERT_NE(nullptr, knob);
        ASSERT_GE(slot, 0);
        // One slot number serves both paramQuantities, which has the limits, and params, which has
        // the current value. Both must show the default right after loading.
        const rack::engine::ParamQuantity& quantity = *rig.module->paramQuantities[slot];
        EXPECT_FLOAT_EQ(expected.minimum, quantity.minValue);
        EXPECT_FLOAT_EQ(expected.maximum, quantity.maxValue);
        EXPECT_FLOAT_EQ(expected.defaultValue, quantity.defaultValue);
        EXPECT_FLOAT_EQ(expected.defaultValue, rig.module->params[slot].getValue());
        // range[4] holds the knob's step: at least 1 for the whole-number channel, less for the
        // others.
        EXPECT_EQ(expected.snaps, knob->range[4] >= 1.f);
        EXPECT_TRUE(rig.drew(expected.channel));
    }
    EXPECT_EQ(nullptr, shownControl(rig, "rslider", "meter")) << "an output gets no knob";
    int light = -1;
    EXPECT_NE(nullptr, shownControl(rig, "light", "meter", &light));
    EXPECT_GE(light, 0);
    // The knobs stand clear of the ports at the foot.
    for (const VelloraControl& control : rig.panel->shownDescription()->controls) {
        // Top plus height is the knob's lower edge: a knob at 200 with height 60 ends at 260,
        // above the limit of 300.
        if (control.type == "rslider") {
            EXPECT_LT(control.bounds[1] + control.bounds[3], 300) << control.channel;
        }
    }
}

TEST(PlayerDefaultPanel, KnobValuesAreSavedInThePatchByChannel) {
    PlayerRig rig;
    ASSERT_TRUE(
        rig.loadAndPlay(rig.write("saved.csd", plainFile(DECLARATIONS, "aL init 0\nouts aL, aL"))));
    int slot = -1;
    ASSERT_NE(nullptr, shownControl(rig, "rslider", "cutoff", &slot));
    rig.module->params[slot].setValue(5000.f);
    json_t* saved = rig.module->dataToJson();
    // The value is stored under its channel's name, not its slot number. json_object_get() lends
    // its result, so only `saved` itself is released later.
    EXPECT_DOUBLE_EQ(
        5000.0, json_number_value(json_object_get(json_object_get(saved, "values"), "cutoff")));

    // Moves the knob away from the saved value. Otherwise the final check would pass even if
    // loading restored nothing.
    rig.module->params[slot].setValue(100.f);
    // Read before the patch is loaded. Read afterwards, it could already count the new instance,
    // and the wait below would have nothing to wait for.
    const long before = rig.module->playingGeneration.load();
    rig.module->dataFromJson(saved);
    json_decref(saved);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.processUntilNewInstance(before));
    EXPECT_FLOAT_EQ(5000.f, rig.module->params[slot].getValue());
}

TEST(PlayerDefaultPanel, AKnobReachesChngetAndInvalueAndOutvalueReachesALight) {
    PlayerRig rig;
    // Output 0 carries what chnget reads, output 1 what invalue reads; the light, via outvalue,
    // their sum.
    ASSERT_TRUE(rig.loadAndPlay(rig.write(
        "values.csd", plainFile("chn_k \"a\", 1, 2, 0, 0, 1\nchn_k \"b\", 1, 2, 0, 0, 1\n"
                                "chn_k \"sum\", 2",
                                "ka chnget \"a\"\nkb invalue \"b\"\noutvalue \"sum\", ka + kb\n"
                                "outs upsamp(ka), upsamp(kb)"))));
    int a = -1, b = -1, sum = -1;
    ASSERT_NE(nullptr, shownControl(rig, "rslider", "a", &a));
    ASSERT_NE(nullptr, shownControl(rig, "rslider", "b", &b));
    ASSERT_NE(nullptr, shownControl(rig, "light", "sum", &sum));
    rig.module->params[a].setValue(0.25f);
    rig.module->params[b].setValue(0.5f);
    // 40 samples are five control blocks at ksmps = 8, which gives the knob values time to reach
    // Csound and the results time to come back.
    for (int n = 0; n < 40; ++n)
        rig.process();
    // 5 V at 0dbfs.
    EXPECT_FLOAT_EQ(1.25f, rig.module->outputs[0].getVoltage());
    // invalue read 0.5, and full scale 1 is 5 V, so 0.5 * 5 = 2.5 V.
    EXPECT_FLOAT_EQ(2.5f, rig.module->outputs[1].getVoltage());
    // A light takes the channel's value unscaled: 0.25 + 0.5 = 0.75, without the factor 5 of the
    // outputs.
    EXPECT_FLOAT_EQ(0.75f, rig.module->lights[sum].getBrightness());
}

TEST(PlayerDefaultPanel, ChannelsReadWithoutADeclarationAreNamedWithTheAdvice) {
    PlayerRig rig;
    ASSERT_TRUE(rig.loadAndPlay(rig.write(
        "undeclared.csd",
        plainFile(
            "chn_k \"known\", 1, 2, 0, 0, 1",
            "kq chnget \"q\"\nkk chnget \"known\"\nkres invalue \"res\"\nouts a(kq), a(kres)"))));
    EXPECT_NE(nullptr, shownControl(rig, "rslider", "known"));
    EXPECT_EQ(nullptr, shownControl(rig, "rslider", "q"));
    // Names stand in the order in which the orchestra reads them. `known` is read between the two
    // but is declared, so it is left out.
    EXPECT_TRUE(rig.drew("No knob for \"q\", \"res\""));
    EXPECT_TRUE(rig.drew("chn_k \"name\", 1, 2, default, min, max"));

    // Inspecting the same file without the panel must give the same advice, joined into one
    // warning.
    const headless::Inspection inspection =
        headless::inspectInstrument((rig.folder / "undeclared.csd").string(), true);
    ASSERT_EQ(1u, inspection.warnings.size());
    // find() == 0 asks for the text at the very start of the warning.
    EXPECT_EQ(0u, inspection.warnings[0].find("No knob for \"q\", \"res\": "))
        << inspection.warnings[0];
    EXPECT_NE(std::string::npos,
              inspection.warnings[0].find("chn_k \"name\", 1, 2, default, min, max"));
}

TEST(PlayerDefaultPanel, UndeclaredReadsAreFoundInTheOrchestraOnly) {
    struct Case {
        const char* name;
        const char* orchestra;
        std::vector<std::string> expected;
    };
    // Expected names follow their first appearance: x, y, x, z gives x, y, z.
    const Case cases[] = {
        {"k and i rate, global and local, once each",
         "kx chnget \"x\"\ngiy chnget \"y\"\nkx2 chnget \"x\"\nkz chngetk \"z\"",
         {"x", "y", "z"}},
        {"invalue and the functional forms",
         "kv invalue \"v\"\nkw = chnget:k(\"w\")\nku = invalue(\"u\")",
         {"v", "w", "u"}},
        {"declared with chn_k or chnexport",
         "chn_k \"d\", 1\ngke chnexport \"e\", 1\n"
         "kd chnget \"d\"\nke chnget \"e\"",
         {}},
        {"audio and string reads want no knob", "ain chnget \"in\"\nSname chnget \"s\"", {}},
        {"comments",
         "; kc chnget \"c1\"\n// kc chnget \"c2\"\n/* kc chnget \"c3\" */\n"
         "kc chnget \"c4\" ; chnget \"c5\"",
         {"c4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wraps the orchestra between two decoys, `header` before the instruments section and
        // `score` after it. Neither may turn up in a result.
        const std::string file = "; kx chnget \"header\"\n<CsoundSynthesizer>\n<CsInstruments>\n" +
                                 std::string(c.orchestra) +
                                 "\n</CsInstruments>\n<CsScore>\n; kx chnget \"score\"\n"
                                 "</CsScore>\n</CsoundSynthesizer>\n";
        EXPECT_EQ(c.expected, velloraUndeclaredChannelReads(file, {}));
    }
    EXPECT_EQ(std::vector<std::string>(), velloraUndeclaredChannelReads("kx chnget \"x\"", {"x"}));
}

TEST(PlayerScoreEnd, TheNoticeSaysWhenAndRestartOrInitializePlaysTheScoreAgain) {
    PlayerRig rig;
    ASSERT_TRUE(rig.loadAndPlay(
        rig.write("short.csd", plainFile("", "aL init 0.5\nouts aL, aL", "i1 0 0.01"))));
    // 441 samples of 2.5 V, then silence and the notice.
    int sounding = 0;
    // The comparison adds 1 for a sounding sample and 0 otherwise: 0.5 of full scale is exactly
    // 2.5 V. 1000 samples run well past the end of the note.
    for (int n = 0; n < 1000; ++n)
        sounding += rig.process() == 2.5f;
    // 0.01 s at 44100 Hz is 441 samples. Csound works in blocks of 8, which do not divide 441
    // evenly, so one block of difference is allowed.
    EXPECT_NEAR(441, sounding, 8);
    EXPECT_EQ(0.f, rig.process());
    EXPECT_TRUE(rig.drew("Csound performance ended at 0.010 s:"));
    EXPECT_TRUE(rig.drew(VelloraRestartButton::caption));

    // restart() and onReset() must lead to the same result, so both go through the same checks.
    for (int restarts = 0; restarts < 2; ++restarts) {
        SCOPED_TRACE(restarts == 0 ? "Restart" : "Initialize");
        long before = rig.module->playingGeneration.load();
        if (restarts == 0)
            rig.module->restart();
        else
            rig.module->onReset();
        ASSERT_TRUE(rig.settle());
        ASSERT_TRUE(rig.processUntilNewInstance(before));
        // Has to be checked before the 1000 samples below, which bring the score to its end and
        // the notice back.
        EXPECT_FALSE(rig.drew("Csound performance ended"));
        EXPECT_FALSE(rig.drew(VelloraRestartButton::caption));
        sounding = 0;
        for (int n = 0; n < 1000; ++n)
            sounding += rig.process() == 2.5f;
        EXPECT_NEAR(441, sounding, 8) << "the score plays from its start";
        EXPECT_TRUE(rig.drew("Csound performance ended at 0.010 s:"));
    }
}

} // namespace
