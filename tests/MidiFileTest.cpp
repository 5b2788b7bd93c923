// Standard MIDI Files: the reader's times and messages, its refusals of broken files, and
// rack-headless playing one into the player with --midi.
#include <MidiFile.hpp>
#include <Shell.hpp>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the left operand by value, so the copy grows and the caller's bytes stay as they were.
// Chained sums therefore keep their order: header, then track, then the next track.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Encodes seven bits to a byte, most significant group first, with the top bit set on every byte
// but the last. 480 leaves 0x60 as the last byte, then 480 >> 7 = 3 goes in front as 0x83, giving
// 83 60. Zero still yields one byte, 00.
Bytes quantity(uint32_t n) {
    Bytes out = {uint8_t(n & 0x7f)};
    while (n >>= 7)
        out.insert(out.begin(), uint8_t((n & 0x7f) | 0x80));
    return out;
}

// Keeps the lowest `bytes` bytes of the value and drops anything above them: 480 in two bytes is
// 01 e0. `bytes` must not exceed 4, as a shift by 32 or more is undefined for a 32-bit value.
Bytes bigEndian(uint32_t value, int bytes) {
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
    return out;
}

/// An event: its delta time, then its bytes.
Bytes at(uint32_t delta, const Bytes& event) {
    return quantity(delta) + event;
}

// The length byte 0x03 is fixed, so the value has to fit in 24 bits. 1000000 microseconds a
// quarter is 60 bpm and 250000 is 240 bpm.
Bytes tempo(uint32_t microsecondsPerQuarter) {
    return Bytes{0xff, 0x51, 0x03} + bigEndian(microsecondsPerQuarter, 3);
}

// Has no delta time of its own, so it goes through at() like any other event.
const Bytes endOfTrack = {0xff, 0x2f, 0x00};

// Reads exactly four characters of the tag, and takes the length from the body, so the two agree.
// Tests that need a wrong length cut the finished bytes instead.
Bytes chunk(const char* tag, const Bytes& body) {
    return Bytes(tag, tag + 4) + bigEndian(uint32_t(body.size()), 4) + body;
}

// The header's track count is the size of `tracks`. `division` is written as its low 16 bits, so
// 0xe728 passes through unchanged for SMPTE time.
Bytes midiFile(int format, int division, const std::vector<Bytes>& tracks) {
    Bytes file = chunk("MThd", bigEndian(format, 2) + bigEndian(uint32_t(tracks.size()), 2) +
                                   bigEndian(division, 2));
    for (const Bytes& track : tracks)
        file = file + chunk("MTrk", track);
    return file;
}

struct Expected {
    double seconds;
    Bytes bytes;
};

void expectMessages(const Bytes& file, const std::vector<Expected>& expected) {
    const std::vector<headless::TimedMidiMessage> got =
        headless::parseMidiFile(file.data(), file.size());
    // Stops this helper on a count mismatch, since the loop indexes both lists with one counter.
    // It returns from the helper only, so the caller's remaining cases still run.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_NEAR(got[i].seconds, expected[i].seconds, 1e-9);
        // Compares just the first `size` bytes of a message, so a program change must report two
        // bytes, not three.
        EXPECT_EQ(Bytes(got[i].bytes, got[i].bytes + got[i].size), expected[i].bytes);
    }
}

TEST(MidiFile, TimesFollowTheTempoMapAndRunningStatusIsResolved) {
    struct Case {
        const char* name;
        Bytes file;
        std::vector<Expected> messages;
    };
    // Expected seconds are summed per tempo stretch. In the second case 480 ticks at the default
    // 120 bpm take 0.5 s and the next 480 at 60 bpm take 1 s, hence 1.5. In the third, two
    // messages fall at 0.25 s and the earlier track's comes first. In the fourth, 25 * 40 = 1000
    // ticks a second.
    const std::vector<Case> cases = {
        {"format 0 at the default 120 bpm, running status, a program change of one data byte",
         midiFile(0, 480,
                  {at(0, {0x90, 69, 100}) + at(480, {0x80, 69, 0}) + at(240, {0x90, 81, 90}) +
                   at(480, {81, 0}) + at(0, {0xc3, 5}) + at(0, endOfTrack)}),
         {{0, {0x90, 69, 100}}, {0.5, {0x80, 69, 0}}, {0.75, {0x90, 81, 90}},
          {1.25, {0x90, 81, 0}}, {1.25, {0xc3, 5}}}},
        {"a tempo change halfway: 60 bpm from tick 480 on; meta, system exclusive and a chunk "
         "of unknown kind are read past",
         chunk("MThd", bigEndian(0, 2) + bigEndian(1, 2) + bigEndian(480, 2)) +
             chunk("XTRA", {1, 2, 3}) +
             chunk("MTrk", at(0, {0x90, 60, 1}) + at(0, {0xff, 0x03, 0x02, 'h', 'i'}) +
                               at(480, tempo(1000000)) + at(0, {0xf0, 0x02, 0x7e, 0xf7}) +
                               at(480, {0x80, 60, 0})),
         {{0, {0x90, 60, 1}}, {1.5, {0x80, 60, 0}}}},
        {"format 1: the first track's tempo (240 bpm) times the others, which merge in time order",
         midiFile(1, 96,
                  {at(0, tempo(250000)) + at(0, endOfTrack),
                   at(96, {0x90, 64, 1}) + at(96, {0x80, 64, 0}),
                   at(0, {0x91, 67, 1}) + at(96, {0xb1, 7, 100})}),
         {{0, {0x91, 67, 1}}, {0.25, {0x90, 64, 1}}, {0.25, {0xb1, 7, 100}},
          {0.5, {0x80, 64, 0}}}},
        {"SMPTE time: 25 frames of 40 ticks, a millisecond a tick",
         midiFile(0, 0xe728, {at(0, {0x90, 60, 1}) + at(1500, {0x80, 60, 0})}),
         {{0, {0x90, 60, 1}}, {1.5, {0x80, 60, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMessages(c.file, c.messages);
    }
}

TEST(MidiFile, BrokenFilesAreRefusedWithTheirReason) {
    const Bytes note = at(0, {0x90, 60, 1});
    // A valid file whose track chunk declares four bytes. Dropping the last one leaves the
    // declared length pointing past the end of the data.
    const Bytes good = midiFile(0, 480, {note});
    struct Case {
        Bytes file;
        std::string reason;
    };
    // Each entry departs from a playable file in one respect where it can, so the reason names
    // that fault. The RIFF entry is a complete format 0 header at 480 ticks apart from its tag,
    // and the five-byte delta time is written out by hand.
    const std::vector<Case> cases = {
        {{}, "no MThd header (not a Standard MIDI File)"},
        {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xe0}, "no MThd header (not a Standard MIDI File)"},
        {Bytes(good.begin(), good.end() - 1), "the file ends inside a chunk or an event"},
        {chunk("MThd", bigEndian(0, 2) + bigEndian(1, 2)), "a header shorter than 6 bytes"},
        {midiFile(2, 480, {note}), "format 2 (only formats 0 and 1 are played)"},
        {midiFile(0, 0, {note}), "a time division of zero"},
        {midiFile(0, 480, {at(0, {60, 1})}), "a data byte where an event's status should be"},
        {midiFile(0, 480, {Bytes{0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1}}),
         "a length or time longer than four bytes"},
        {midiFile(0, 480, {at(0, {0xff, 0x01, 0x7f, 'x'})}), "the file ends inside a chunk or an event"},
        {midiFile(0, 480, {at(0, {0xf3, 1})}), "a system message inside a track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            headless::parseMidiFile(c.file.data(), c.file.size());
            // Reached only when parsing returns normally. The failure is not fatal, so the later
            // cases are still tried.
            ADD_FAILURE() << "no error";
        } catch (const headless::MidiFileError& error) {
            EXPECT_EQ(std::string(error.what()), c.reason);
        }
    }
}

// The path is worked out on the first call and kept, so the cleanup and the tests all name the
// same folder. Being local to the function, it is ready even when called during static
// initialisation.
fs::path scratchDir() {
    static const fs::path dir =
        support::processFolder(fs::path(VELLORA_BINARY_DIR) / "midi-file-tests");
    return dir;
}

// The variable exists for its initialiser, which registers the cleanup before the tests start.
// GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto* const cleanup =
    ::testing::AddGlobalTestEnvironment(new support::ScratchCleanup(scratchDir()));

// Quotes each argument separately before joining them with spaces, so a path containing a space
// remains one argument.
support::Outcome runner(const std::vector<std::string>& arguments) {
    std::string command = support::quote(RACK_HEADLESS);
    for (const std::string& argument : arguments)
        command += " " + support::quote(argument);
    return support::runShell(command, scratchDir() / "stdout.txt", scratchDir() / "stderr.txt");
}

// Leaves `rate` untouched and returns no samples when the file can't be opened, so the caller sets
// it to 0 beforehand and checks it. The buffer holds one float per frame, which suits one channel.
std::vector<float> readMono(const fs::path& path, int* rate) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> samples(size_t(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    *rate = info.samplerate;
    return samples;
}

TEST(MidiFile, TheRunnerPlaysAFileIntoAMassignInstrumentAtEachNotesPitchAndLength) {
    const fs::path dir = scratchDir();
    // Must come before the instrument and MIDI files are written, because an ofstream does not
    // create folders.
    fs::create_directories(dir);
    support::Outcome made = support::runShell(
        "BUILD_DIR=" + support::quote(VELLORA_BINARY_DIR) + " " +
            support::quote(std::string(VELLORA_SOURCE_DIR) + "/scripts/package.sh") +
            " --player " + support::quote((dir / "plugins").string()),
        dir / "package-out.txt", dir / "package-err.txt");
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string player = (dir / "plugins" / "VelloraPlayer").string();

    // Every channel to instrument 1, which plays the note's pitch for as long as it is held.
    const fs::path csd = dir / "Keys.csd";
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the runner starts. The score's f0 3600 keeps the performance open far beyond the two seconds
    // rendered.
    std::ofstream(csd) << "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
                          "sr = 48000\nksmps = 32\nnchnls = 1\n0dbfs = 1\nmassign 0, 1\n"
                          "instr 1\n out oscili(ampmidi(0.5), cpsmidi())\nendin\n"
                          "</CsInstruments>\n<CsScore>\nf0 3600\n</CsScore>\n</CsoundSynthesizer>\n";
    // 120 bpm, 480 ticks a quarter: A4 from 0.25 s to 0.75 s, E5 on channel 5 from 1 s to 1.5 s.
    const fs::path mid = dir / "two-notes.mid";
    const Bytes file = midiFile(0, 480,
                                {at(240, {0x90, 69, 100}) + at(480, {0x80, 69, 0}) +
                                 at(240, {0x94, 76, 100}) + at(480, {0x84, 76, 0}) +
                                 at(0, endOfTrack)});
    // Binary mode keeps the bytes from being altered as line endings on platforms that translate
    // them.
    std::ofstream(mid, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               std::streamsize(file.size()));

    const fs::path wav = dir / "keys.wav";
    support::Outcome played = runner({"run", player, "--instrument", csd.string(), "--midi",
                                      mid.string(), "--seconds", "2", "--rate", "48000", "--wav",
                                      wav.string()});
    ASSERT_EQ(played.status, 0) << played.err;
    int rate = 0;
    const std::vector<float> samples = readMono(wav, &rate);
    ASSERT_EQ(rate, 48000);
    // Two seconds at 48000 Hz.
    ASSERT_EQ(samples.size(), 96000u);

    struct Note {
        double start, end, hertz;
    };
    // The output is one period late, as every port; a note starts and ends with its period.
    const double late = 32.0 / 48000;
    // Two periods of 32 samples, about 1.3 ms. The first note is expected at sample 12000 + 32 =
    // 12032, give or take 64.
    const double tolerance = 2 * late;
    // Where the search for the next note begins: the end of the previous one, so the notes must be
    // listed in time order.
    size_t next = 0;
    for (const Note& note : {Note{0.25, 0.75, 440.0}, Note{1.0, 1.5, 659.26}}) {
        SCOPED_TRACE(std::to_string(note.hertz) + " Hz");
        size_t first = next;
        while (first < samples.size() && samples[first] == 0.f)
            ++first;
        size_t last = first;
        while (last < samples.size() && (samples[last] != 0.f || samples[last + 1] != 0.f ||
                                          samples[last + 2] != 0.f))
            ++last;
        // If no sound is left, `first` has run to the end of the samples, which reads as 2 s and
        // fails here.
        EXPECT_NEAR(double(first) / rate, note.start + late, tolerance);
        EXPECT_NEAR(double(last) / rate, note.end + late, tolerance);
        int crossings = 0;
        size_t from = 0, to = 0;
        // Counts upward crossings as measuredPitch does, but across the whole note found above.
        // Starting at first + 1 keeps samples[i - 1] inside the note.
        for (size_t i = first + 1; i < last; ++i)
            if (samples[i - 1] < 0.f && samples[i] >= 0.f) {
                from = crossings++ == 0 ? i : from;
                to = i;
            }
        // Fatal because the division below needs at least two crossings for a non-zero span. A 440
        // Hz note held for half a second gives about 220.
        ASSERT_GT(crossings, 10);
        // N crossings enclose N - 1 periods. The 0.2 % allowance is 0.88 Hz at 440 Hz, far less
        // than a semitone, so a wrong key fails.
        EXPECT_NEAR((crossings - 1) * double(rate) / double(to - from), note.hertz,
                    note.hertz * 0.002);
        float peak = 0.f;
        for (size_t i = first; i < last; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        // 5 * 0.5 * 100 / 128 is about 1.95, the same for both notes as both have velocity 100.
        EXPECT_NEAR(peak, 5.f * 0.5f * 100 / 128, 0.05f) << "5 V at 0dbfs, ampmidi's velocity";
        next = last;
    }

    // A file that is not there.
    support::Outcome missing = runner({"run", player, "--instrument", csd.string(), "--midi",
                                       (dir / "none.mid").string()});
    // The runner must exit with status 1 and name the full path it was given in its error output.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find((dir / "none.mid").string() + ": cannot open the MIDI file"),
              std::string::npos)
        << missing.err;
}

} // namespace
