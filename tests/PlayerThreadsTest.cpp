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
    // As when modules on several engine threads send through one loopback device: each sender's
    // messages arrive complete and in its order; what a full ring refuses is counted, not lost
    // silently.
    VelloraMidiRing ring;
    const int senders = 4;
    const int each = 20000;
    std::atomic<int> refused(0);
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
                if (!ring.push(message))
                    refused.fetch_add(1);
            }
        });
    std::vector<int> next(senders, 0);
    int taken = 0;
    bool inOrder = true;
    auto takeAll = [&] {
        for (const VelloraMidiMessage* m = ring.front(); m; m = ring.front()) {
            const int s = m->bytes[0] & 0x0f;
            const int n = int(m->frame);
            inOrder = inOrder && m->size == 3 && n >= next[s] && m->bytes[1] == (n & 0x7f) &&
                      m->bytes[2] == ((n >> 7) & 0x7f);
            next[s] = n + 1;
            ring.pop();
            ++taken;
        }
    };
    while (taken + refused.load() < senders * each)
        takeAll();
    for (std::thread& thread : threads)
        thread.join();
    takeAll();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(taken + refused.load(), senders * each);
    EXPECT_GT(taken, int(VelloraMidiRing::capacity));
}

} // namespace
