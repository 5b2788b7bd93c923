// The player's three threads at once, as in Rack: the engine's process(), the interface's step()
// and draw(), and the worker compiling a storm of reloads. The test command also runs it under
// ThreadSanitizer, which reports any unordered access between them.
#include "PlayerRig.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

} // namespace
