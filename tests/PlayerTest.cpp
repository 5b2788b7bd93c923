// The player on the stand-in with the real Csound: slots by channel, reloads at a period
// boundary, the crossfade, a failed reload, the trust gate, the patch data, and the panel's
// menu, path drop, width and ports.
#include "PlayerRig.hpp"
#include "PluginFolder.hpp"
#include "player/VelloraSlotTable.hpp"

#include <osdialog.h>
#include <standin/FileDialog.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using namespace player_test;

// Checks the slot table on its own, and then the whole player through a PlayerRig. A typical test
// writes an instrument file, has the loader load or reload it, waits with settle() while the
// worker finishes, and then runs samples until playingGeneration rises. Only after that does it
// read voltages, drawn texts or the patch's JSON. The order matters: settle() runs no samples, and
// the hand-over to a new instance happens inside process(). What the panel shows is brought up to
// date by its step(), which drew() calls itself and other checks must call first.
VelloraControl control(const std::string& type, const std::string& channel) {
    VelloraControl c(type);
    c.type = type;
    c.channel = channel;
    return c;
}

/// "p:a" a knob, "i:a" an input, "o:a" an output, "l:a" a light on channel a.
std::vector<VelloraControl> controls(const std::vector<std::string>& written) {
    // The first letter picks the widget type and the text from index 2 on is the channel, so "p:a"
    // becomes an rslider on channel "a". at() throws for a letter that is not in the map, so a
    // mistyped case fails instead of testing the wrong type.
    static const std::map<char, std::string> types = {
        {'p', "rslider"}, {'i', "cvinput"}, {'o', "cvoutput"}, {'l', "light"}};
    std::vector<VelloraControl> list;
    for (const std::string& line : written)
        list.push_back(control(types.at(line[0]), line.substr(2)));
    return list;
}

// Each case feeds its files one after another to a single table and compares only the last
// assignment, so the earlier files matter through what the table remembers of them. In the case
// that changes types, "a" held knob slot 0 and "b" input slot 0; both slots stay reserved for
// those channels, so the new input "a" and the new knob "b" each get slot 1.
TEST(PlayerSlots, ChannelsKeepTheirSlotsFromOneFileToTheNext) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> files;
        /// Slots of the last file's controls, and the channels left out.
        std::vector<int> slots;
        std::vector<std::string> leftOut;
    };
    // Three knob slots, two each for inputs and outputs, and one for lights. The last case depends
    // on these numbers: the fourth knob "d" and the second light "y" find no slot, get -1 and are
    // listed in leftOut.
    const int capacities[SLOT_KINDS] = {3, 2, 2, 1};
    const std::vector<Case> cases = {
        {"an empty player fills the first slots in line order",
         {{"p:a", "i:x", "p:b", "o:y", "l:z"}}, {0, 0, 1, 0, 0}, {}},
        {"reordered lines", {{"p:a", "p:b", "p:c"}, {"p:c", "p:a", "p:b"}}, {2, 0, 1}, {}},
        {"an inserted line takes a slot never used", {{"p:a", "p:b"}, {"p:a", "p:x", "p:b"}},
         {0, 2, 1}, {}},
        {"a removed channel finds its slot again",
         {{"p:a", "p:b", "p:c"}, {"p:a", "p:c"}, {"p:b", "p:a", "p:c"}}, {1, 0, 2}, {}},
        {"a channel that changes type moves to a slot of its new kind",
         {{"p:a", "i:b"}, {"i:a", "p:b"}}, {1, 1}, {}},
        {"a new channel takes a gone channel's slot once none is left unused",
         {{"p:a", "p:b", "p:c"}, {"p:d", "p:a"}}, {1, 0}, {}},
        {"a channel named twice takes two slots", {{"p:a", "p:a"}, {"p:a", "p:a"}}, {0, 1}, {}},
        {"more controls than slots: what fits loads",
         {{"p:a", "p:b", "p:c", "p:d", "l:x", "l:y"}}, {0, 1, 2, -1, 0, -1}, {"d", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelloraSlotTable table(capacities);
        VelloraSlotAssignment last;
        // The table must outlive the loop over the files. A fresh one for each file would forget
        // the channels that went and give {0, 1, 2} for the reordered lines instead of {2, 0, 1}.
        for (const std::vector<std::string>& file : c.files)
            last = table.assign(controls(file));
        EXPECT_EQ(last.slotOfControl, c.slots);
        EXPECT_EQ(last.leftOut, c.leftOut);

        // The patch's copy of the table places the next file as the table itself does.
        json_t* saved = table.toJson();
        VelloraSlotTable restored(capacities);
        restored.fromJson(saved);
        json_decref(saved);
        // Both tables place the last file once more, so the comparison is between the two and not
        // with c.slots. It fails if the JSON loses a remembered channel that this file's placement
        // depends on.
        EXPECT_EQ(restored.assign(controls(c.files.back())).slotOfControl,
                  table.assign(controls(c.files.back())).slotOfControl);
    }
}

// Feeds a ramp through a loop instrument across a reload and compares every output with the input
// of eight samples before. A sample dropped, repeated or delayed by the hand-over would shift the
// ramp and show up.
TEST(PlayerReload, TheNewInstanceTakesOverAtAPeriodBoundaryWithTheLatencyExact) {
    PlayerRig rig;
    const std::string path = rig.write("loop.csd", loopInstrument());
    long start = 0;
    ASSERT_TRUE(rig.loadAndPlay(path, &start));
    const long first = rig.module->playingGeneration.load();

    std::vector<float> in, out;
    auto run = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // The value is different at each sample: sample 0 gets 1 V, sample 100 gets 1.1 V. An
            // output that is one sample off differs by 0.001 V, a hundred times the tolerance of
            // 1e-5 used below.
            float v = 0.001f * (float)in.size() + 1.f;
            in.push_back(v);
            out.push_back(rig.process(v));
        }
    };
    run(100);
    // The same loop with a knob more: a new instance, its input bound to the same slot.
    rig.write("loop.csd", loopInstrument("rslider bounds(10, 10, 50, 50), channel(\"k\")\n"));
    rig.module->loader.reload();
    ASSERT_TRUE(rig.settle());
    long handOver = -1;
    for (int i = 0; i < 2000; ++i) {
        // One sample at a time, so that the first rise of the generation names the exact sample
        // that took the new instance. rig.samples has already moved past that sample, hence the -
        // 1.
        run(1);
        if (handOver < 0 && rig.module->playingGeneration.load() > first)
            handOver = rig.samples - 1;
    }
    ASSERT_GE(handOver, 0);
    // Periods are counted from the sample that took the first instance, not from sample 0. With
    // ksmps 8, a start at sample 3 would allow a hand-over at 11, 19, 27 and so on.
    EXPECT_EQ((handOver - start) % 8, 0) << "taken at sample " << handOver;
    // Starts at 8 because the first eight outputs answer no input recorded here. The range
    // includes the crossfade: both instances put out the same delayed ramp, so the mix matches
    // only if the two gains add up to one.
    for (size_t n = 8; n < in.size(); ++n)
        ASSERT_NEAR(out[n], in[n - 8], 1e-5) << "sample " << n;
}

// Takes one file through three states: playing, broken and mended. The generation must stand still
// during the second and rise for the third, which is why the number noted before the failure also
// serves to wait for the mended file.
TEST(PlayerReload, AFailingReloadKeepsTheOldSoundAndShowsTheErrorUntilTheFileIsFixed) {
    PlayerRig rig;
    const std::string path = rig.write("dc.csd", dcInstrument(3));
    ASSERT_TRUE(rig.loadAndPlay(path));
    // The first period is out after ksmps samples.
    for (int i = 0; i < 8; ++i)
        rig.process();
    const long generation = rig.module->playingGeneration.load();

    rig.write("dc.csd", instrument("cvoutput bounds(10, 300, 0, 0), channel(\"out\")\n",
                                   "aout nosuchopcode 1\nchnset aout, \"out\""));
    rig.module->loader.reload();
    // settle() reports that the worker has finished, not that it succeeded, so it returns true for
    // a file that does not compile as well.
    ASSERT_TRUE(rig.settle());
    for (int i = 0; i < 1000; ++i)
        ASSERT_FLOAT_EQ(rig.process(), 3.f);
    EXPECT_EQ(rig.module->playingGeneration.load(), generation);
    EXPECT_TRUE(rig.drew("Csound could not compile"));
    // The number counts lines of the whole file, widget section included: the cvoutput line is 1,
    // the opening tags and options take 2 to 5, ksmps and 0dbfs are 6 and 7, instr 1 is 8, and the
    // unknown opcode stands on 9.
    EXPECT_TRUE(rig.drew("line 9: syntax error"));

    rig.write("dc.csd", dcInstrument(-2));
    rig.module->loader.reload();
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.processUntilNewInstance(generation));
    // Long enough to leave the crossfade behind, which PlayerRealtimeTest counts as 441 samples
    // and one period. Before its end the output still holds a share of the old 3 V.
    for (int i = 0; i < 2000; ++i)
        rig.process();
    EXPECT_FLOAT_EQ(rig.process(), -2.f);
    EXPECT_FALSE(rig.drew("Csound could not compile"));
}

// Switches from 5 V to -5 V and records the largest step between neighbouring samples. The end
// value of -5 V proves that the switch took place, since the test does not look at the generation.
TEST(PlayerReload, TheOutputsCrossfadeWithoutAJump) {
    PlayerRig rig;
    const std::string path = rig.write("dc.csd", dcInstrument(5));
    ASSERT_TRUE(rig.loadAndPlay(path));
    for (int i = 0; i < 100; ++i)
        rig.process();
    rig.write("dc.csd", dcInstrument(-5));
    rig.module->loader.reload();
    ASSERT_TRUE(rig.settle());

    float previous = rig.process();
    float largestJump = 0.f;
    for (int i = 0; i < 3000; ++i) {
        float now = rig.process();
        largestJump = std::max(largestJump, std::fabs(now - previous));
        previous = now;
    }
    EXPECT_FLOAT_EQ(previous, -5.f);
    // 10 V spread over the fade's samples, with a little room for rounding.
    const float fadeSamples = VelloraPlayerModule::fadeSeconds * 44100.f;
    // With a fade of 441 samples the bound is 10 / 441 * 1.01, about 0.0229 V a sample, where a
    // hard switch would step by 10 V. It also requires a straight fade: a curved one of the same
    // length is steeper somewhere and would exceed the bound.
    EXPECT_LE(largestJump, 10.f / fadeSamples * 1.01f);
}

// Hands the player patch data whose path does not exist on the machine, so that only the text is
// left. The player has to stay silent while it shows the panel and asks, and play once the button
// is pressed.
TEST(PlayerTrust, AnInstrumentKnownOnlyFromThePatchTextWaitsForConsent) {
    PlayerRig rig;
    json_t* data = json_object();
    json_object_set_new(data, "path", json_string("/nowhere/on/this/machine/Patch.csd"));
    json_object_set_new(data, "text",
                        json_string(dcInstrument(4, "rslider bounds(10, 10, 50, 50), "
                                                    "channel(\"k\"), text(\"Knob\")\n")
                                        .c_str()));
    rig.module->dataFromJson(data);
    json_decref(data);
    ASSERT_TRUE(rig.settle());
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(rig.process(), 0.f);
    EXPECT_TRUE(rig.drew("carries its instrument as text only"));
    EXPECT_TRUE(rig.drew("Run this patch's instrument"));
    // The panel is drawn from the text.
    ASSERT_TRUE(rig.panel->shownDescription());
    // The two are the cvoutput that dcInstrument writes and the knob passed to it.
    EXPECT_EQ(rig.panel->shownDescription()->controls.size(), 2u);

    // Its "path" stays the patch's; a copy of the text runs once the user agrees.
    json_t* saved = rig.module->dataToJson();
    EXPECT_STREQ(json_string_value(json_object_get(saved, "path")),
                 "/nowhere/on/this/machine/Patch.csd");
    json_decref(saved);

    VelloraConsentButton* consent = rig.panel->getFirstDescendantOfType<VelloraConsentButton>();
    ASSERT_NE(consent, nullptr);
    ASSERT_TRUE(consent->visible);
    rack::event::Context context;
    rack::event::Button press;
    press.context = &context;
    press.action = GLFW_PRESS;
    press.button = GLFW_MOUSE_BUTTON_LEFT;
    // Calls the button's handler directly, without the scene's search for the widget under the
    // mouse. Its visibility is therefore asserted first, after drew() has stepped the panel.
    consent->onButton(press);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.processUntilNewInstance(0));
    // A hundred samples are enough here, where the reload tests run 2000: no older instance is
    // playing, so there is nothing to fade from, and the voltage is complete after the first
    // period.
    for (int i = 0; i < 100; ++i)
        rig.process();
    EXPECT_FLOAT_EQ(rig.process(), 4.f);
    EXPECT_FALSE(rig.drew("Run this patch's instrument"));
}

TEST(PlayerTrust, APatchTextUnderAnyPathNameIsShownFromACopyOfItsOwn) {
    // The first three give no file name that a copy could be called by, and the last is not
    // absolute. The player must still store the text somewhere, read it back and show its panel.
    for (const char* path : {"", "..", "/somewhere/..", "relative/Name.csd"}) {
        SCOPED_TRACE(path);
        PlayerRig rig;
        json_t* data = json_object();
        json_object_set_new(data, "path", json_string(path));
        json_object_set_new(data, "text", json_string(dcInstrument(1).c_str()));
        rig.module->dataFromJson(data);
        json_decref(data);
        ASSERT_TRUE(rig.settle());
        rig.panel->step();
        ASSERT_TRUE(rig.panel->shownDescription());
        EXPECT_EQ(rig.panel->shownDescription()->controls.size(), 1u);
        EXPECT_TRUE(rig.drew("carries its instrument as text only"));
    }
}

TEST(PlayerTrust, APatchTextLoadedAfterAFileLeavesTheFileAlone) {
    PlayerRig rig;
    const std::string file = rig.write("Mine.csd", dcInstrument(1));
    // Only in the second round does the patch's text arrive after the user's file was loaded; the
    // first starts from an empty player. The two files share the name Mine.csd but differ in
    // content, 1 V against 2 V, so a copy written over the user's file would be noticed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        json_t* data = json_object();
        json_object_set_new(data, "path", json_string("/elsewhere/Mine.csd"));
        json_object_set_new(data, "text", json_string(dcInstrument(2).c_str()));
        rig.module->dataFromJson(data);
        json_decref(data);
        ASSERT_TRUE(rig.settle());
        rig.panel->step();
        ASSERT_TRUE(rig.panel->shownDescription());
        // The description's folder is the patch's, where its pictures are found; the copy is
        // the player's own.
        bool copied = false;
        // The rig has pointed Rack's user folder into its own temporary folder, so a copy found
        // here comes from this test and not from an earlier run or the machine's user.
        for (const fs::directory_entry& entry :
             fs::directory_iterator(rack::asset::user("VelloraPlayer")))
            copied = copied || (entry.path().filename().string().find("patch-text-") == 0 &&
                                fs::exists(entry.path() / "Mine.csd"));
        EXPECT_TRUE(copied) << "the copy of the text lives in Rack's user folder";
        ASSERT_TRUE(rig.loadAndPlay(file));
    }
    // The temporary ifstream lives until the end of the full expression, which is long enough for
    // the iterators to read its buffer into the string.
    EXPECT_EQ(dcInstrument(1), std::string(std::istreambuf_iterator<char>(std::ifstream(file).rdbuf()),
                                           std::istreambuf_iterator<char>()))
        << "the user's file, after a copy of a patch's text of the same name came and went";
}

// Gives the same text to a module of the per-folder kind and to the player, captures what each
// prints, and looks for the same three messages in both. They are warnings: the file has to play
// in spite of them.
TEST(PlayerDiagnostics, ThePlayerSaysWhatThePerFolderModuleSays) {
    const std::string widgets = "form size(120, 380) voice(\"Nobody\")\n"
                                "cvinput bounds(10, 250, 0, 0), channel(\"pitch\") poly(40)\n"
                                "rslider channel(\"pitch2\")\n";
    const std::string text = instrument(widgets, "");
    // Each line begins with the colon that follows the file's path in the output. The checks below
    // put the path in front, so a message that names the wrong file fails too.
    const std::vector<std::string> lines = {
        ": poly(40) of the cvinput \"pitch\" is outside 1 to 16: the port has 16 channels\n",
        ": channel \"pitch2\" is voice 2 of the polyphonic cvinput \"pitch\" and also the "
        "channel of a rslider\n",
        ": voice(\"Nobody\") names no instrument of the orchestra\n"};

    std::string perFolder;
    std::string perFolderPath;
    {
        support::PluginFolder folder("Diagnosed");
        perFolderPath = folder.instrumentPath();
        testing::internal::CaptureStdout();
        folder.module(text);
        perFolder = testing::internal::GetCapturedStdout();
    }
    PlayerRig rig;
    const std::string file = rig.write("Diagnosed.csd", text);
    testing::internal::CaptureStdout();
    // The result is kept and asserted only after the capture has ended. A failing ASSERT returns
    // from the test at once and would otherwise leave stdout captured, and GoogleTest allows one
    // capture at a time.
    const bool played = rig.loadAndPlay(file);
    const std::string player = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(played);
    for (const std::string& line : lines) {
        EXPECT_NE(perFolder.find(perFolderPath + line), std::string::npos) << line << perFolder;
        EXPECT_NE(player.find(file + line), std::string::npos) << line << player;
    }
}

// Saves a patch from one rig, moves the file away, and restores the data in a second rig. Saving
// again from there must give equal JSON for the listed keys, so a patch opened without its file
// loses none of them when it is stored.
TEST(PlayerPatch, TheDataKeepsTheInstrumentItsSlotsAndItsValuesWhenTheFileHasMoved) {
    const std::string widgets = "rslider bounds(10, 10, 50, 50), channel(\"k\"), "
                                "range(0, 10, 2), value(2)\n"
                                "rslider bounds(70, 10, 50, 50), channel(\"j\"), "
                                "range(0, 10, 3), value(3)\n"
                                "form size(240)\n";
    const std::string text = dcInstrument(1, widgets);
    json_t* saved = nullptr;
    std::string moved;
    {
        PlayerRig rig;
        const std::string path = rig.write("Patch.csd", text);
        ASSERT_TRUE(rig.loadAndPlay(path));
        // 7.5 differs from the knob's default of 2 and from the 1 that the second rig sets
        // beforehand, so finding it again later shows that it came from the saved "values". Slot 0
        // belongs to "k" because an empty table fills its slots in line order.
        rig.module->params[0].setValue(7.5f);
        saved = rig.module->dataToJson();
        EXPECT_STREQ(json_string_value(json_object_get(saved, "path")), path.c_str());
        EXPECT_EQ(json_string_value(json_object_get(saved, "text")), text);
        EXPECT_EQ(json_integer_value(json_object_get(saved, "width")), 240);
        EXPECT_DOUBLE_EQ(json_number_value(json_object_get(json_object_get(saved, "values"), "k")),
                         7.5);
        // The new name lies beside the rig's folder, not in it, because the rig deletes its folder
        // at the end of this block. That is also why the test removes the file itself on its last
        // line.
        moved = rig.folder.string() + "-moved.csd";
        fs::rename(path, moved);
    }

    PlayerRig rig;
    // A parameter restored as Rack 2 does, clamped to the slot's range before the file is known.
    rig.module->params[0].setValue(1.f);
    rig.module->dataFromJson(saved);
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.drew("carries its instrument as text only"));
    rig.module->loader.consent();
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.processUntilNewInstance(0));
    rig.panel->step();
    EXPECT_FLOAT_EQ(rig.module->params[0].getValue(), 7.5f);
    EXPECT_FLOAT_EQ(rig.module->params[1].getValue(), 3.f);
    EXPECT_EQ(rig.panel->box.size.x, 240.f);
    EXPECT_FLOAT_EQ(rig.module->paramQuantities[0]->maxValue, 10.f);

    json_t* again = rig.module->dataToJson();
    for (const char* key : {"path", "text", "slots", "values", "width"})
        EXPECT_TRUE(json_equal(json_object_get(saved, key), json_object_get(again, key))) << key;
    json_decref(again);
    json_decref(saved);
    fs::remove(moved);
}

// Runs three of four possible voices through a file, then reloads it with twice the gain. The
// voltages must go from 1, 2, 3 to 2, 4, 6, each on its own voice, and the channel count must stay
// at three.
TEST(PlayerReload, PolyphonicPortsCarryTheirVoicesAcrossAReload) {
    PlayerRig rig;
    const std::string widgets = "cvinput bounds(10, 250, 0, 0), channel(\"in\"), poly(4)\n"
                                "cvoutput bounds(10, 300, 0, 0), channel(\"out\"), poly(4)\n";
    std::string body;
    for (int v = 1; v <= 4; ++v)
        body += "a" + std::to_string(v) + " chnget \"in" + std::to_string(v) + "\"\nchnset a" +
                std::to_string(v) + " * @GAIN@, \"out" + std::to_string(v) + "\"\n";
    auto file = [&](const char* gain) {
        std::string text = instrument(widgets, body);
        // Replaces one marker per round until none is left, four in this body. It ends because the
        // gains passed in, "1" and "2", do not contain the marker themselves.
        for (std::string::size_type at; (at = text.find("@GAIN@")) != std::string::npos;)
            text.replace(at, 6, gain);
        return text;
    };
    rack::engine::Input& in = rig.module->inputs[0];
    rack::engine::Output& out = rig.module->outputs[0];
    in.channels = 3;
    // Cabled, so that the player can set its channel count.
    out.channels = 1;
    for (int v = 0; v < 3; ++v)
        in.voltages[v] = (float)(v + 1);
    auto run = [&](int samples) {
        // process() writes its argument to the first channel of input 0, so it has to be the 1 V
        // that voice 1 carries anyway; the default of 0 would silence that voice.
        // processUntilNewInstance() does use the default, and the samples run afterwards bring
        // voice 1 back.
        for (int i = 0; i < samples; ++i)
            rig.process((float)1);
    };

    const std::string path = rig.write("poly.csd", file("1"));
    ASSERT_TRUE(rig.loadAndPlay(path));
    run(64);
    // The output follows the three channels that arrive at the input, not the four that poly(4)
    // permits.
    ASSERT_EQ(out.getChannels(), 3);
    for (int v = 0; v < 3; ++v)
        EXPECT_FLOAT_EQ(out.getVoltage(v), (float)(v + 1)) << "voice " << v + 1;

    const long generation = rig.module->playingGeneration.load();
    rig.write("poly.csd", file("2"));
    rig.module->loader.reload();
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.processUntilNewInstance(generation));
    run(2000);
    ASSERT_EQ(out.getChannels(), 3);
    for (int v = 0; v < 3; ++v)
        EXPECT_FLOAT_EQ(out.getVoltage(v), (float)(2 * (v + 1))) << "voice " << v + 1;
}

TEST(PlayerPanel, TheMenuAndADroppedFileLoadAnInstrument) {
    PlayerRig rig;
    const std::string first = rig.write("First.csd", dcInstrument(1));
    const std::string second = rig.write("Second.csd", dcInstrument(2));
    EXPECT_TRUE(rig.drew("No instrument"));

    // Makes a new menu at each call, because the path and the check marks in a menu are those of
    // the moment it was filled.
    auto menu = [&] {
        std::unique_ptr<rack::ui::Menu> m(new rack::ui::Menu);
        rig.panel->appendContextMenu(m.get());
        return m;
    };
    auto item = [](rack::ui::Menu& m, const std::string& text) -> rack::ui::MenuItem* {
        for (rack::widget::Widget* child : m.children) {
            rack::ui::MenuItem* i = dynamic_cast<rack::ui::MenuItem*>(child);
            if (i && i->text == text)
                return i;
        }
        return nullptr;
    };

    std::unique_ptr<rack::ui::Menu> m = menu();
    ASSERT_NE(item(*m, "Load instrument..."), nullptr);
    ASSERT_NE(item(*m, "Reload"), nullptr);
    ASSERT_NE(item(*m, "Reload on save"), nullptr);
    EXPECT_EQ(item(*m, "Reload on save")->rightText, CHECKMARK_STRING);
    // The answer has to be in place before the item runs, since the dialog is opened and answered
    // within doAction().
    standin::answerNextFileDialog(first);
    item(*m, "Load instrument...")->doAction();
    EXPECT_EQ(standin::lastFileDialog().patterns, std::vector<std::string>{"csd"});
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.processUntilNewInstance(0));
    m = menu();
    rack::ui::MenuLabel* label = dynamic_cast<rack::ui::MenuLabel*>(m->children.front());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, first);
    item(*m, "Reload on save")->doAction();
    EXPECT_FALSE(rig.module->loader.reloadOnSave());

    const long generation = rig.module->playingGeneration.load();
    std::vector<std::string> notInstruments = {rig.folder.string() + "/notes.txt"};
    rack::event::Context ignored;
    rack::event::PathDrop other(notInstruments);
    other.context = &ignored;
    rig.panel->onPathDrop(other);
    // A drop that the panel cannot use must stay unconsumed, so that another widget may still take
    // it.
    EXPECT_FALSE(ignored.consumed);

    // The event keeps a reference to this vector, not a copy, so the vector must outlive the drop.
    std::vector<std::string> paths = {second};
    rack::event::Context context;
    rack::event::PathDrop drop(paths);
    drop.context = &context;
    rig.panel->onPathDrop(drop);
    EXPECT_TRUE(context.consumed);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.processUntilNewInstance(generation));
    EXPECT_EQ(rig.module->loader.path(), second);

    // The examples that the package carries, each loaded by its item.
    m = menu();
    ASSERT_NE(item(*m, "Demo"), nullptr);
    ASSERT_NE(item(*m, "Looper"), nullptr);
    const long beforeExample = rig.module->playingGeneration.load();
    item(*m, "Filter")->doAction();
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.processUntilNewInstance(beforeExample));
    EXPECT_EQ(rig.module->loader.path(), std::string(VELLORA_SOURCE_DIR) + "/examples/Filter.csd");
}

// Rebuilds the panel from a file that is wider and lacks the knob and the second output, and
// checks what pointed at the old widgets or stood in the way: the rack's touched parameter, the
// neighbour and a port with a cable.
TEST(PlayerPanel, ARebuildResizesPushesNeighboursAndForgetsRemovedWidgets) {
    PlayerRig rig;
    rack::app::RackWidget* rack = APP->scene->rack;
    rig.panel->box.pos = rack::math::Vec(0, 0);
    rack->addModule(rig.panel);
    rack::app::ModuleWidget* neighbour = new rack::app::ModuleWidget;
    // The neighbour begins at 120, within the 300 that the panel will need, so it has to be moved
    // for the panel to grow.
    neighbour->box = rack::math::Rect(120, 0, 60, 380);
    rack->addModule(neighbour);

    const std::string knob = "rslider bounds(10, 10, 50, 50), channel(\"k\")\n";
    const std::string two = "cvoutput bounds(60, 300, 0, 0), channel(\"second\")\n";
    const std::string path = rig.write("wide.csd", dcInstrument(1, knob + two));
    ASSERT_TRUE(rig.loadAndPlay(path));
    rig.panel->step();
    ASSERT_EQ(rig.panel->params.size(), 1u);
    // The rack holds a bare pointer here. The rebuild removes this knob's widget, and the pointer
    // would dangle if it were not cleared.
    rack->touchedParam = rig.panel->params[0];
    // The second output holds a cable.
    rig.module->outputs[1].channels = 1;

    rig.write("wide.csd", dcInstrument(1, "form size(300)\n"));
    const long generation = rig.module->playingGeneration.load();
    rig.module->loader.reload();
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.processUntilNewInstance(generation));
    rig.panel->step();

    EXPECT_EQ(rack->touchedParam, nullptr);
    EXPECT_TRUE(rig.panel->params.empty());
    EXPECT_EQ(rig.panel->box.size.x, 300.f);
    EXPECT_GE(neighbour->box.pos.x, 300.f);
    // The port whose channel went stays while its cable does.
    rack::app::PortWidget* port = rig.panel->getOutput(1);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->visible);
    // Zero channels is how Rack marks a port without a cable. The next step() then hides the port,
    // and the pointer fetched above is still valid because the widget is hidden, not deleted.
    rig.module->outputs[1].channels = 0;
    rig.panel->step();
    EXPECT_FALSE(port->visible);

    // Both modules leave the rack before they are deleted, the panel by the rig's destructor and
    // the neighbour below, so the rack keeps no pointer to either.
    rack->removeModule(rig.panel);
    rack->removeModule(neighbour);
    delete neighbour;
}

} // namespace
