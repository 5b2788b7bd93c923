// The player's process() during a storm of reloads: no heap allocation on the engine's thread,
// and no mutex lock but Csound's own, while the worker compiles, hands over and frees instances.
#include "HeapCounter.hpp"
#include "LockCounter.hpp"
#include "PlayerRig.hpp"

#include <standin/MidiSource.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

namespace {

using namespace player_test;

TEST(PlayerRealtime, ProcessNeitherAllocatesNorLocksWhileInstrumentsComeAndGo) {
    PlayerRig rig;
    const std::string plain = loopInstrument();
    // invalue and outvalue run their callbacks inside the period.
    const std::string knob =
        instrument("cvinput bounds(10, 250, 0, 0), channel(\"in\")\n"
                   "cvoutput bounds(10, 300, 0, 0), channel(\"out\")\n"
                   "rslider bounds(10, 10, 50, 50), channel(\"k\")\n"
                   "light bounds(70, 10, 10, 10), channel(\"seen\")\n",
                   "ain chnget \"in\"\nchnset ain, \"out\"\nkv invalue \"k\"\noutvalue \"seen\", kv");
    const std::string path = rig.write("storm.csd", plain);
    ASSERT_TRUE(rig.loadAndPlay(path));
    for (int i = 0; i < 64; ++i)
        rig.process();

    const int reloads = 12;
    std::atomic<bool> done(false);
    std::thread storm([&] {
        for (int i = 0; i < reloads; ++i) {
            rig.write("storm.csd", i % 2 ? plain : knob);
            rig.module->loader.reload();
            // A reload is tried in a process of its own before it compiles, which on a busy
            // machine outlasts the pause: each waits for the one before, so that each hands over.
            rig.module->loader.waitUntilSettled(60);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        rig.module->loader.waitUntilSettled(60);
        done.store(true);
    });

    const long firstGeneration = rig.module->playingGeneration.load();
    const long long allocationsBefore = support::heapAllocationsOnThisThread();
    const long long locksBefore = support::mutexLocksOnThisThread();
    long samples = 0;
    while (!done.load() || samples < 44100) {
        rig.process(0.5f);
        ++samples;
    }
    const long long allocations = support::heapAllocationsOnThisThread() - allocationsBefore;
    const long long locks = support::mutexLocksOnThisThread() - locksBefore;
    storm.join();

    EXPECT_GT(rig.module->playingGeneration.load() - firstGeneration, reloads / 2);
    EXPECT_EQ(allocations, 0) << "over " << samples << " samples";
    // csoundPerformKsmps takes its instance's own API mutex once per period, which no other
    // thread contends while the instance plays. Besides the periods of the instance playing
    // (ksmps 8), each hand-over performs those of the one fading out: 10 ms and one period.
    const long handOvers = rig.module->playingGeneration.load() - firstGeneration;
    const long periods = samples / 8 + 1 + handOvers * (441 / 8 + 3);
    EXPECT_LE(locks, periods);
}

TEST(PlayerRealtime, MidiReachesCsoundWithoutAllocatingOrLockingOnTheEngineThread) {
    PlayerRig rig;
    ASSERT_TRUE(rig.loadAndPlay(rig.write(
        "keys.csd", "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 8\nnchnls = 1\n0dbfs = 1\n"
                    "instr 1\n out oscili(ampmidi(1), cpsmidi())\nendin\n</CsInstruments>\n"
                    "<CsScore>\nf0 3600\n</CsScore>\n</CsoundSynthesizer>\n")));
    standin::connectMidiInputs();
    // Notes on and off on every channel, faster than the periods; the first round lets Csound
    // make the instances it keeps for later notes.
    float peak = 0.f;
    auto play = [&](int samples) {
        for (int n = 0; n < samples; ++n) {
            if (n % 5 == 0) {
                rack::midi::Message message;
                const int step = n / 5;
                message.bytes[0] = uint8_t((step % 2 ? 0x80 : 0x90) | (step / 2) % 16);
                message.bytes[1] = 60;
                message.bytes[2] = 100;
                standin::sendMidi(message);
            }
            peak = std::max(peak, std::fabs(rig.process()));
        }
    };
    play(4410);
    const long long allocationsBefore = support::heapAllocationsOnThisThread();
    const long long locksBefore = support::mutexLocksOnThisThread();
    const int samples = 44100;
    play(samples);
    EXPECT_EQ(support::heapAllocationsOnThisThread() - allocationsBefore, 0);
    EXPECT_GT(peak, 1.f) << "the notes play";
    // Csound's own API lock, once per period.
    EXPECT_LE(support::mutexLocksOnThisThread() - locksBefore, samples / 8 + 1);
}

} // namespace
