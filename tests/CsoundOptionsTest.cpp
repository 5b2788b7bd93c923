// The options a file's <CsOptions> brings, in the instrument that both modules run: those that
// ask for an audio or MIDI device or a sound file neither fail the compile nor open anything;
// those that change the sound still do.
#include "CsoundInstrument.hpp"

#include <gtest/gtest.h>

#include <cmath>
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

/// Csound's own output at sample 3 of a period, in Csound's units, once the file at `path` has
/// played 100 periods; NaN where it does not compile or stops.
double playedLevel(const fs::path& path) {
    VelloraCsoundInstrument instrument(path.string(), 44100.f);
    EXPECT_TRUE(instrument.compiled()) << instrument.compileError();
    MYFLT* out = instrument.compiled() ? instrument.mainOutput(1) : nullptr;
    if (!out)
        return NAN;
    for (int period = 0; period < 100; ++period)
        if (instrument.performPeriod() != 0)
            return NAN;
    return out[3];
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
        // The sound reaches the host.
        EXPECT_NEAR(playedLevel(path), 0.5, 1e-6);
        EXPECT_FALSE(fs::exists(folder / "file.wav"));
    }
    fs::current_path(before);
    fs::remove_all(folder);
}

TEST(CsoundOptions, AMidiFileThatTheOptionsNameAndThatExistsPlaysAsInCsound) {
    const fs::path folder = fs::path(::testing::TempDir()) /
                            ("vellora-options-midi-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // One note on channel 1 from tick 0 to 96 (half a second at 120 bpm, 96 ticks a beat).
    const unsigned char note[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                  'M', 'T', 'r', 'k', 0, 0, 0, 12, 0, 0x90, 60, 100,
                                  0x60, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
    std::ofstream(folder / "note.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(note), sizeof note);
    const fs::path path = folder / "midi.csd";
    // Channel 1 starts instr 1 by Csound's default mapping; the file is found beside the .csd.
    std::ofstream(path, std::ios::trunc)
        << "<CsoundSynthesizer>\n<CsOptions>\n-odac -F note.mid\n</CsOptions>\n"
           "<CsInstruments>\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nout a(0.25)\nendin\n"
           "</CsInstruments>\n<CsScore>\nf0 2\n</CsScore>\n</CsoundSynthesizer>\n";
    EXPECT_NEAR(playedLevel(path), 0.25, 1e-6);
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
