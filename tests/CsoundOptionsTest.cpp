// The options a file's <CsOptions> brings, in the instrument that both modules run: those that
// ask for an audio or MIDI device or a sound file neither fail the compile nor open anything;
// those that change the sound still do.
#include "CsoundInstrument.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string fileWithOptions(const std::string& options) {
    return "<CsoundSynthesizer>\n<CsOptions>\n" + options +
           "\n</CsOptions>\n<CsInstruments>\nksmps = 4\nnchnls = 1\n0dbfs = 1\ninstr 1\n"
           "out a(p4)\nendin\n</CsInstruments>\n<CsScore>\ni1 0 1 0.5\n</CsScore>\n"
           "</CsoundSynthesizer>\n";
}

TEST(CsoundOptions, DeviceAndFileOptionsNeitherFailTheCompileNorOpenAnything) {
    const fs::path folder = fs::path(::testing::TempDir()) /
                            ("vellora-options-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path before = fs::current_path();
    // A sound file would be written in the current folder.
    fs::current_path(folder);
    for (const std::string options :
         {"-odac", "-iadc", "-o file.wav -W", "-odac -iadc", "-M0", "-M0 -+rtmidi=virtual",
          "-+rtaudio=jack", "-Q0 -+rtmidi=virtual", "-odac -iadc -d -M0 -+rtmidi=alsa -b 128",
          // A MIDI file, missing here, is not read; with -T the performance would end with it.
          "-F missing.mid", "-Fmissing.mid", "--midifile=missing.mid", "-odac -F missing.mid -T",
          "-M0 -F missing.mid"}) {
        SCOPED_TRACE(options);
        const fs::path path = folder / "options.csd";
        std::ofstream(path, std::ios::trunc) << fileWithOptions(options);
        VelloraCsoundInstrument instrument(path.string(), 44100.f);
        ASSERT_TRUE(instrument.compiled()) << instrument.compileError();
        MYFLT* out = instrument.mainOutput(1);
        ASSERT_NE(out, nullptr);
        for (int period = 0; period < 100; ++period)
            ASSERT_EQ(instrument.performPeriod(), 0);
        // The sound reaches the host, in Csound's units.
        EXPECT_NEAR(out[3], 0.5, 1e-6);
        EXPECT_FALSE(fs::exists(folder / "file.wav"));
    }
    fs::current_path(before);
    fs::remove_all(folder);
}

TEST(CsoundOptions, OptionsThatChangeTheSoundKeepWorking) {
    const fs::path path = fs::path(::testing::TempDir()) /
                          ("vellora-options-sound-" + std::to_string(getpid()) + ".csd");
    // --omacro defines a macro the orchestra uses; -k sets the control rate.
    std::ofstream(path, std::ios::trunc)
        << "<CsoundSynthesizer>\n<CsOptions>\n-odac --omacro:LEVEL=0.25 -k 4410\n</CsOptions>\n"
           "<CsInstruments>\nnchnls = 1\n0dbfs = 1\ninstr 1\nout a($LEVEL)\nendin\n"
           "</CsInstruments>\n<CsScore>\ni1 0 1\n</CsScore>\n</CsoundSynthesizer>\n";
    VelloraCsoundInstrument instrument(path.string(), 44100.f);
    ASSERT_TRUE(instrument.compiled()) << instrument.compileError();
    EXPECT_EQ(instrument.ksmps(), 10);
    MYFLT* out = instrument.mainOutput(1);
    for (int period = 0; period < 10; ++period)
        instrument.performPeriod();
    EXPECT_NEAR(out[9], 0.25, 1e-6);
    fs::remove(path);
}

} // namespace
