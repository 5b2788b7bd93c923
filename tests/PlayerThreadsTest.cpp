// The player's three threads at once, as in Rack: the engine's process(), the interface's step()
// and draw(), and the worker compiling a storm of reloads. The test command also runs it under
// ThreadSanitizer, which reports any unordered access between them.
#include "MidiRing.hpp"
#include "PlayerRig.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace player_test;

TEST(PlayerThreads, ReloadsHandOverWhileTheEngineProcessesAndThePanelDraws) {
    PlayerRig rig;
    const std::string plain = loopInstrument();
    const std::string knob = loopInstrument("rslider bounds(10, 10, 50, 50), channel(\"k\")\n"
                                            "form size(240)\n");
    const std::string broken = instrument("cvinput bounds(10, 250, 0, 0), channel(\"in\")\n",
                                          "ain chnget \"in\"\noops ain");
    const std::string path = rig.write("storm.csd", plain);
    rig.module->loader.load(path);

    std::atomic<bool> done(false);
    std::thread engine([&] {
        rack::engine::Module::ProcessArgs args;
        args.sampleRate = 44100.f;
        args.sampleTime = 1.f / 44100.f;
        while (!done.load()) {
            rig.module->inputs[0].setVoltage(0.25f);
            rig.module->process(args);
        }
    });
    std::thread storm([&] {
        const std::string* texts[] = {&knob, &plain, &broken, &knob};
        for (int i = 0; i < 16; ++i) {
            rig.write("storm.csd", *texts[i % 4]);
            rig.module->loader.reload();
            // A file that changes during its trial is tried again, so a storm without a pause
            // would hand over only at its end: every fourth reload waits for its hand-over.
            if (i % 4 == 3)
                rig.module->loader.waitUntilSettled(120);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        rig.module->loader.waitUntilSettled(120);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done.store(true);
    });

    // The interface draws between pauses, as Rack's frames do, which leaves the worker room to
    // compile on a small machine.
    int frames = 0;
    while (!done.load()) {
        rig.drawnTexts();
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    storm.join();
    engine.join();

    EXPECT_GT(frames, 10);
    // Reloads that come while one compiles are taken together, so how many hand-overs the storm
    // makes depends on the machine's speed; several must have come while the others ran.
    EXPECT_GE(rig.module->playingGeneration.load(), 3);
    // The last file, the loop with a knob, plays and shows.
    rig.panel->step();
    ASSERT_TRUE(rig.panel->shownDescription());
    EXPECT_EQ(rig.panel->box.size.x, 240.f);
}

TEST(PlayerThreads, MidiFromSeveralThreadsReachesTheEngineWholeAndInTheOrderEachSent) {
    VelloraMidiMessage note;
    note.bytes[0] = 0x90;
    note.size = 3;
    // A full ring refuses a message, and takes one again once the engine has taken one.
    VelloraMidiRing ring;
    for (int n = 0; n < int(VelloraMidiRing::capacity); ++n)
        ASSERT_TRUE(ring.push(note));
    EXPECT_FALSE(ring.push(note));
    ring.pop();
    EXPECT_TRUE(ring.push(note));
    while (ring.front())
        ring.pop();

    // As when modules on several engine threads send through one loopback device: each sender's
    // messages arrive complete and in its order, many times the ring's size through it. A sender
    // whose message is refused sends it again, as none may be lost here.
    const int senders = 4;
    const int each = 20000;
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            for (int n = 0; n < each; ++n) {
                VelloraMidiMessage message;
                message.frame = n;
                message.bytes[0] = uint8_t(0x90 | s);
                message.bytes[1] = uint8_t(n & 0x7f);
                message.bytes[2] = uint8_t((n >> 7) & 0x7f);
                message.size = 3;
                while (!ring.push(message))
                    std::this_thread::yield();
            }
        });
    std::vector<int> next(senders, 0);
    int taken = 0;
    bool inOrder = true;
    while (taken < senders * each) {
        for (const VelloraMidiMessage* m = ring.front(); m; m = ring.front()) {
            const int s = m->bytes[0] & 0x0f;
            const int n = int(m->frame);
            inOrder = inOrder && m->size == 3 && n == next[s] && m->bytes[1] == (n & 0x7f) &&
                      m->bytes[2] == ((n >> 7) & 0x7f);
            next[s] = n + 1;
            ring.pop();
            ++taken;
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(taken, senders * each);
    EXPECT_EQ(ring.front(), nullptr);
}

} // namespace
