// A file is tried in the trial program before it plays: a file that crashes or hangs Csound never
// reaches the player's process, and the notice says how it ended. The watch hears a save at once
// where the system tells of it, and at its half-second look where it does not.
#include "PlayerRig.hpp"
#include "player/VelloraFileWatch.hpp"
#include "player/VelloraTrial.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace player_test;

std::string fixture(const std::string& name) {
    return std::string(VELLORA_FIXTURES_DIR) + "/" + name;
}

/// This process's children, living or not yet reaped, by their /proc entries.
int childProcesses() {
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (name) state ppid: the name may hold spaces, so read after its closing bracket.
        std::string::size_type close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == getpid())
            ++count;
    }
    return count;
}

struct TrialCase {
    const char* file;
    double timeLimit;
    const char* heading;
    const char* cause;
};

class PlayerTrial : public ::testing::TestWithParam<TrialCase> {};

TEST_P(PlayerTrial, AFileThatCrashesOrHangsCsoundNeverReachesTheProcessAndTheNoticeSaysHow) {
    const TrialCase& trial = GetParam();
    PlayerRig rig;
    rig.module->loader.setTrialTimeLimit(trial.timeLimit);
    const std::string path = rig.write("dc.csd", dcInstrument(3));
    ASSERT_TRUE(rig.loadAndPlay(path));
    for (int i = 0; i < 8; ++i)
        rig.process();
    const long generation = rig.module->playingGeneration.load();

    std::ifstream file(fixture(trial.file));
    rig.write("dc.csd", std::string(std::istreambuf_iterator<char>(file),
                                    std::istreambuf_iterator<char>()));
    rig.module->loader.reload();
    ASSERT_TRUE(rig.settle());
    for (int i = 0; i < 1000; ++i)
        ASSERT_FLOAT_EQ(rig.process(), 3.f);
    EXPECT_EQ(rig.module->playingGeneration.load(), generation);
    EXPECT_TRUE(rig.drew(trial.heading));
    EXPECT_TRUE(rig.drew(trial.cause));
    EXPECT_EQ(childProcesses(), 0);

    rig.write("dc.csd", dcInstrument(-2));
    rig.module->loader.reload();
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.processUntilNewInstance(generation));
    for (int i = 0; i < 2000; ++i)
        rig.process();
    EXPECT_FLOAT_EQ(rig.process(), -2.f);
    EXPECT_FALSE(rig.drew(trial.heading));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlayerTrial,
    ::testing::Values(
        TrialCase{"trial-compile-crash.csd", VELLORA_TRIAL_TIME_LIMIT, "Csound crashed on this file",
                  "Segmentation fault"},
        TrialCase{"trial-performance-crash.csd", VELLORA_TRIAL_TIME_LIMIT,
                  "Csound crashed on this file", "Segmentation fault"},
        TrialCase{"trial-init-hang.csd", 1.0, "Csound did not finish this file's first second",
                  "longer than 1 s"}));

TEST(PlayerTrialProgram, WithoutItTheFileDoesNotPlayAndTheNoticeSaysWhy) {
    PlayerRig rig;
    velloraUseTrialProgram((rig.folder / "missing" / "vellora-trial").string());
    rig.module->loader.load(rig.write("dc.csd", dcInstrument(3)));
    ASSERT_TRUE(rig.settle());
    for (int i = 0; i < 100; ++i)
        rig.process();
    EXPECT_EQ(rig.module->playingGeneration.load(), 0);
    EXPECT_TRUE(rig.drew("The player could not try this file"));
    EXPECT_TRUE(rig.drew("could not be started"));
    velloraUseTrialProgram(VELLORA_TRIAL_PROGRAM);
}

TEST(PlayerTrialProgram, ReloadsWaitForAHangingTrialALoadKillsItAndNoChildIsLeft) {
    PlayerRig rig;
    // Longer than the rig waits to settle: only a killed trial lets the next file through.
    rig.module->loader.setTrialTimeLimit(600);
    const std::string hang = rig.write("hang.csd", "");
    fs::copy_file(fixture("trial-init-hang.csd"), hang, fs::copy_options::overwrite_existing);
    rig.module->loader.load(hang);
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_LE(childProcesses(), 1);
        rig.module->loader.reload();
    }
    ASSERT_TRUE(rig.loadAndPlay(rig.write("dc.csd", dcInstrument(3))));
    EXPECT_EQ(childProcesses(), 0);
}

/// Writes `text` to `path` in place, or by a rename as vim and many IDEs save.
void save(const std::string& path, const std::string& text, bool byRename) {
    const std::string target = byRename ? path + ".new" : path;
    std::ofstream(target, std::ios::trunc) << text;
    if (byRename)
        fs::rename(target, path);
}

TEST(PlayerFileWatch, ASaveIsHeardAtOnceFromTheSystemAndOtherwiseAtTheNextLook) {
    const fs::path folder = fs::path(::testing::TempDir()) /
                            ("vellora-watch-test-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "a.csd").string();
    std::ofstream(path) << "one";
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    const std::chrono::milliseconds halfSecond(500);
    int version = 0;
    for (bool notices : {true, false}) {
        for (bool byRename : {false, true}) {
            SCOPED_TRACE(std::string(notices ? "notices" : "looks only") +
                         (byRename ? ", saved by rename" : ", written in place"));
            VelloraFileWatch watch(notices);
            watch.see(path);
            EXPECT_EQ(watch.hearsNotices(), notices);
            // The first look is due at once; the next one half a second later.
            EXPECT_FALSE(watch.changedWhenDue(path, now));
            std::ofstream((folder / "other.csd").string()) << ++version;
            EXPECT_FALSE(watch.changedWhenDue(path, now));

            save(path, "version " + std::to_string(++version), byRename);
            EXPECT_EQ(watch.changedWhenDue(path, now), notices);
            if (!notices) {
                EXPECT_TRUE(watch.changedWhenDue(path, now + halfSecond));
            }
            EXPECT_FALSE(watch.changedWhenDue(path, now + 2 * halfSecond));
        }
    }
    fs::remove_all(folder);
}

} // namespace
