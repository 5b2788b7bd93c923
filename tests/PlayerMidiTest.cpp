// The player's MIDI input: Rack's MIDI messages reach Csound as a keyboard's would (massign, the
// default channel mapping, cpsmidi, ampmidi, pchbend, ctrl7, midiin), in the control period
// they arrived in; the menu's choice of device and channel is saved in the patch.
#include "PlayerRig.hpp"

#include <standin/MidiSource.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace player_test;

std::string plainFile(const std::string& header, const std::string& instruments,
                      const std::string& score = "f0 3600") {
    return "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n" + header + "\n" +
           instruments + "\n</CsInstruments>\n<CsScore>\n" + score +
           "\n</CsScore>\n</CsoundSynthesizer>\n";
}

void send(uint8_t status, uint8_t data1, uint8_t data2) {
    rack::midi::Message message;
    message.bytes[0] = status;
    message.bytes[1] = data1;
    message.bytes[2] = data2;
    standin::sendMidi(message);
}

/// Each output's voltage after `samples` more samples.
std::vector<float> after(PlayerRig& rig, int samples, int outputs) {
    for (int i = 0; i < samples; ++i)
        rig.process();
    std::vector<float> volts;
    for (int o = 0; o < outputs; ++o)
        volts.push_back(rig.module->outputs[o].getVoltage());
    return volts;
}

rack::ui::MenuItem* item(rack::ui::Menu& menu, const std::string& text) {
    for (rack::widget::Widget* child : menu.children) {
        rack::ui::MenuItem* found = dynamic_cast<rack::ui::MenuItem*>(child);
        if (found && found->text == text)
            return found;
    }
    return nullptr;
}

TEST(PlayerMidi, MessagesReachCsoundAsAKeyboardsWould) {
    // Five outputs: instr 1's pitch (cpsmidi / 1000) on channel 1 and, through massign, on
    // channel 3; instr 2's velocity and pitch bend, reached by the default mapping of channel 2;
    // controller 1 of channel 1 and the last controller 20 that midiin saw, in an instrument
    // that the score keeps on.
    const std::string orchestra =
        "instr 1\n outch 1, a(cpsmidi() / 1000)\nendin\n"
        "instr 2\n outch 2, a(ampmidi(1))\n outch 3, a(pchbend(0, 1))\nendin\n"
        "instr 10\n kwheel ctrl7 1, 1, 0, 1\n outch 4, a(kwheel)\n kst, kch, kd1, kd2 midiin\n"
        " if kst == 176 && kd1 == 20 then\n  gklast = kd2 / 127\n endif\n outch 5, a(gklast)\nendin";
    PlayerRig rig;
    ASSERT_TRUE(rig.loadAndPlay(rig.write(
        "keys.csd", plainFile("ksmps = 16\nnchnls = 5\n0dbfs = 1\ngklast init 0\nmassign 3, 1",
                              orchestra, "i10 0 z\nf0 3600"))));
    standin::connectMidiInputs();

    struct Step {
        const char* what;
        std::vector<std::vector<uint8_t>> messages;
        std::vector<float> volts;
    };
    const std::vector<Step> steps = {
        {"nothing yet", {}, {0.f, 0.f, 0.f, 0.f, 0.f}},
        {"A4 on channel 1", {{0x90, 69, 100}}, {2.2f, 0.f, 0.f, 0.f, 0.f}},
        {"A4 released, A5 on channel 3 through massign",
         {{0x80, 69, 0}, {0x92, 81, 100}},
         {4.4f, 0.f, 0.f, 0.f, 0.f}},
        {"bend fully up, then a note at velocity 127 on channel 2",
         {{0x82, 81, 0}, {0xe1, 0x7f, 0x7f}, {0x91, 60, 127}},
         {0.f, 5.f * 127 / 128, 5.f * 8191 / 8192, 0.f, 0.f}},
        {"controllers 1 and 20 of channel 1",
         {{0x81, 60, 0}, {0xb0, 1, 127}, {0xb0, 20, 127}},
         {0.f, 0.f, 0.f, 5.f, 5.f}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const std::vector<uint8_t>& m : step.messages)
            send(m[0], m[1], m[2]);
        const std::vector<float> volts = after(rig, 64, 5);
        for (size_t o = 0; o < volts.size(); ++o)
            EXPECT_NEAR(volts[o], step.volts[o], 0.001f) << "output " << o;
    }
}

TEST(PlayerMidi, AMessagePlaysInTheControlPeriodItArrivedIn) {
    const int ksmps = 16;
    // Sent before sample `offset` of a period (0: the boundary sample, which performs the next
    // period): the note sounds from the next boundary on, not a period later.
    for (int offset : {0, 1, ksmps - 1}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        PlayerRig rig;
        long taken = 0;
        ASSERT_TRUE(rig.loadAndPlay(
            rig.write("dc.csd", plainFile("ksmps = 16\nnchnls = 1\n0dbfs = 1",
                                          "instr 1\n out a(1)\nendin")),
            &taken));
        standin::connectMidiInputs();
        const long boundary = taken + 4 * ksmps;
        while (rig.samples < boundary + offset)
            rig.process();
        send(0x90, 60, 100);
        const long expected = offset == 0 ? boundary : boundary + ksmps;
        long heard = -1;
        while (heard < 0 && rig.samples < boundary + 4 * ksmps)
            if (rig.process() != 0.f)
                heard = rig.samples - 1;
        EXPECT_EQ(heard, expected);
    }
}

TEST(PlayerMidi, TheMenuChoosesDeviceAndChannelAndThePatchKeepsThem) {
    json_t* saved = nullptr;
    {
        PlayerRig rig;
        std::unique_ptr<rack::ui::Menu> menu(new rack::ui::Menu);
        rig.panel->appendContextMenu(menu.get());
        rack::ui::MenuItem* driver = item(*menu, "Stand-in");
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->rightText, CHECKMARK_STRING) << "a new input starts on the first driver";
        ASSERT_NE(item(*menu, "(No device)"), nullptr);
        EXPECT_EQ(item(*menu, "(No device)")->rightText, CHECKMARK_STRING);
        ASSERT_NE(item(*menu, "Stand-in MIDI in"), nullptr);
        item(*menu, "Stand-in MIDI in")->doAction();
        ASSERT_NE(item(*menu, "MIDI channel"), nullptr);
        std::unique_ptr<rack::ui::Menu> channels(item(*menu, "MIDI channel")->createChildMenu());
        ASSERT_NE(channels, nullptr);
        EXPECT_EQ(channels->children.size(), 17u);
        ASSERT_NE(item(*channels, "Channel 2"), nullptr);
        item(*channels, "Channel 2")->doAction();
        saved = rig.module->dataToJson();
    }
    json_t* midiJ = json_object_get(saved, "midi");
    EXPECT_EQ(json_integer_value(json_object_get(midiJ, "driver")), standin::MIDI_DRIVER_ID);
    EXPECT_STREQ(json_string_value(json_object_get(midiJ, "deviceName")), "Stand-in MIDI in");
    EXPECT_EQ(json_integer_value(json_object_get(midiJ, "channel")), 1);

    // A patch with the choice listens to channel 2 only.
    PlayerRig restored;
    const std::string path = restored.write(
        "two.csd", plainFile("ksmps = 16\nnchnls = 1\n0dbfs = 1",
                             "instr 1\n out a(1)\nendin\ninstr 2\n out a(1)\nendin"));
    restored.module->dataFromJson(saved);
    json_decref(saved);
    ASSERT_TRUE(restored.loadAndPlay(path));
    send(0x90, 60, 100);
    EXPECT_EQ(after(restored, 64, 1)[0], 0.f) << "channel 1 is filtered out";
    send(0x91, 60, 100);
    EXPECT_EQ(after(restored, 64, 1)[0], 5.f);

    // What a patch cannot make of it: members of the wrong type and channels out of range are
    // left out, and the rest is taken.
    PlayerRig hostile;
    json_t* rootJ = json_loads(
        R"({"midi": {"driver": "Stand-in", "deviceName": 5, "channel": 99}})", 0, nullptr);
    hostile.module->dataFromJson(rootJ);
    json_decref(rootJ);
    EXPECT_EQ(hostile.module->midiInput.deviceId, -1);
    EXPECT_EQ(hostile.module->midiInput.channel, -1);
    rootJ = json_loads(R"({"midi": {"deviceName": "Stand-in MIDI in", "channel": [3]}})", 0,
                       nullptr);
    hostile.module->dataFromJson(rootJ);
    json_decref(rootJ);
    EXPECT_EQ(hostile.module->midiInput.deviceId, 0);
    EXPECT_EQ(hostile.module->midiInput.channel, -1);
}

} // namespace
