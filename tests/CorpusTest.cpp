// Csound's manual examples, as Debian ships them, played through the player by the runner just
// as they are, against what bare Csound makes of the same file: the level of each channel over
// the first three seconds, the compile errors and their lines, and no crash or hang anywhere.
// tests/corpus/manual-examples.txt lists the files and what bare Csound makes of each.
#include <Shell.hpp>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using support::Outcome;
using support::quote;

constexpr int rate = 44100;
constexpr int comparedFrames = 3 * rate;
/// Csound's full scale on the player's ports.
constexpr double voltsAtFullScale = 5;
/// Below this RMS (of full scale) a channel counts as silent, and its level is not compared.
constexpr double silentRms = 1e-4;
/// Seconds a bare render or a run of the player may take before it counts as hanging.
constexpr int timeLimit = 60;

fs::path scratchDir() {
    static const fs::path dir =
        support::processFolder(fs::path(VELLORA_BINARY_DIR) / "corpus-tests");
    return dir;
}
const auto* const cleanup =
    ::testing::AddGlobalTestEnvironment(new support::ScratchCleanup(scratchDir()));

/// What bare Csound makes of a file, as the list says.
enum class Kind {
    Plays,     // renders with sound: the player's level must match within 1 dB
    Random,    // renders with sound drawn at random each run: within 4 dB
    Fails,     // does not compile: the player must say so, at the same line
    NonFinite, // puts out inf or NaN: the player's ports must carry only finite voltages
    Silent,    // renders no sound in its first three seconds (its notes come from MIDI or a host)
    Endless,   // never ends (it waits for real-time input or plays for ever)
    Varies,    // its level itself varies by more than 1 dB from one run to the next: not compared
    Known,     // the player does not play it as bare Csound does yet; why follows
    Crashes, // kills the process that runs Csound on it: the player's trial must keep it out
};

struct Entry {
    std::string file;
    Kind kind;
    std::string reason;
};

void PrintTo(const Entry& entry, std::ostream* out) {
    *out << entry.file;
}

std::vector<Entry> readList() {
    static const std::vector<std::pair<std::string, Kind>> kinds = {
        {"plays", Kind::Plays},         {"random", Kind::Random}, {"fails", Kind::Fails},
        {"nonfinite", Kind::NonFinite}, {"silent", Kind::Silent}, {"endless", Kind::Endless},
        {"varies:", Kind::Varies},      {"known:", Kind::Known},  {"crashes:", Kind::Crashes}};
    std::vector<Entry> entries;
    std::ifstream in(VELLORA_CORPUS_LIST);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        Entry entry;
        std::string kind;
        words >> entry.file >> kind;
        auto found = std::find_if(kinds.begin(), kinds.end(),
                                  [&](const auto& known) { return known.first == kind; });
        if (found == kinds.end()) {
            ADD_FAILURE() << VELLORA_CORPUS_LIST << ": \"" << line << "\" names no kind";
            continue;
        }
        entry.kind = found->second;
        std::getline(words >> std::ws, entry.reason);
        entries.push_back(entry);
    }
    return entries;
}

struct Sound {
    int channels = 0;
    std::vector<float> samples;

    size_t frames() const { return channels ? samples.size() / channels : 0; }
};

Sound readSound(const fs::path& path) {
    Sound sound;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return sound;
    sound.channels = info.channels;
    sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

double rms(const Sound& sound, int channel, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) {
        const double sample = sound.samples[i * sound.channels + channel];
        sum += sample * sample;
    }
    return count ? std::sqrt(sum / count) : 0;
}

/// The number after `pattern`'s group in `text`, or -1.
long findNumber(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? std::stol(match[1].str()) : -1;
}

class CorpusFile : public ::testing::TestWithParam<Entry> {
protected:
    fs::path file() const { return fs::path(VELLORA_CORPUS_DIR) / GetParam().file; }
    std::string stem() const { return fs::path(GetParam().file).stem().string(); }

    /// Runs `command` in `folder` within the time limit.
    Outcome runIn(const fs::path& folder, const std::string& command,
                  const std::string& name) const {
        return support::runShell("cd " + quote(folder) + " && timeout -s KILL " +
                                     std::to_string(timeLimit) + " " + command,
                                 scratchDir() / (name + ".out"), scratchDir() / (name + ".err"));
    }

    /// Bare Csound renders the file to `wav`, as the manual's readers would on the command line
    /// in its folder.
    Outcome renderBare(const fs::path& wav) const {
        return runIn(VELLORA_CORPUS_DIR,
                     "csound -o " + quote(wav) +
                         " -W -f --nodisplays -+rtaudio=null -+rtmidi=null --sample-rate=" +
                         std::to_string(rate) + " " + quote(file().filename()),
                     stem() + "-bare");
    }

    /// The player plays the file for three seconds from another folder, as Rack would; a crash or
    /// a hang fails the test here.
    Outcome play(const fs::path& wav) const {
        std::string command = quote(RACK_HEADLESS) + " run " + quote(VELLORA_CORPUS_PLAYER) +
                              " --instrument " + quote(file()) + " --seconds 3 --rate " +
                              std::to_string(rate);
        if (!wav.empty())
            command += " --wav " + quote(wav);
        Outcome run = runIn(scratchDir(), command, stem() + "-player");
        EXPECT_TRUE(run.status == 0 || run.status == 1)
            << file() << ": the runner " << (run.status == 137 ? "hung" : "crashed") << " (status "
            << run.status << ")\n"
            << run.out << run.err;
        return run;
    }
};

TEST_P(CorpusFile, PlaysAsBareCsoundDoes) {
    const Entry& entry = GetParam();
    ASSERT_TRUE(fs::exists(file()))
        << file() << " is missing: scripts/setup.sh installs csound-doc";
    switch (entry.kind) {
    case Kind::Crashes: {
        Outcome run = play({});
        EXPECT_NE(run.out.find("Csound    Csound crashed on this file"), std::string::npos)
            << entry.reason << "\n"
            << run.out;
        return;
    }
    case Kind::Silent:
    case Kind::Endless:
    case Kind::Varies:
    case Kind::Known:
        play({});
        return;
    case Kind::NonFinite: {
        const fs::path playedWav = scratchDir() / (stem() + ".wav");
        Outcome run = play(playedWav);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const Sound played = readSound(playedWav);
        ASSERT_GT(played.channels, 0) << run.out;
        for (float sample : played.samples)
            ASSERT_TRUE(std::isfinite(sample)) << run.out;
        return;
    }
    case Kind::Fails: {
        Outcome bare = renderBare(scratchDir() / (stem() + "-bare.wav"));
        const std::string bareLog = bare.out + bare.err;
        EXPECT_NE(bare.status, 0) << "bare Csound compiled " << file();
        const long line = findNumber(bareLog, R"([Ll]ine:? (\d+))");
        Outcome run = play({});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("Csound    could not compile"), std::string::npos) << run.out;
        if (line >= 0) {
            const std::string located = file().string() + ":" + std::to_string(line) + ": error:";
            EXPECT_NE(run.out.find(located), std::string::npos)
                << "bare Csound names line " << line << "\n"
                << run.out;
        }
        return;
    }
    case Kind::Plays:
    case Kind::Random:
        break;
    }

    const fs::path bareWav = scratchDir() / (stem() + "-bare.wav");
    Outcome bare = renderBare(bareWav);
    ASSERT_NE(bare.status, 137) << "bare Csound did not end within " << timeLimit << " s";
    const Sound expected = readSound(bareWav);
    ASSERT_GT(expected.channels, 0) << "bare Csound rendered nothing\n" << bare.out << bare.err;
    // The player's ports are one control period late.
    const long ksmps = findNumber(bare.out + bare.err, R"(ksmps = (\d+))");
    ASSERT_GT(ksmps, 0) << bare.out << bare.err;

    const fs::path playedWav = scratchDir() / (stem() + ".wav");
    Outcome run = play(playedWav);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Sound played = readSound(playedWav);
    ASSERT_EQ(played.channels, std::min(expected.channels, 16)) << run.out;
    ASSERT_GT(played.frames(), static_cast<size_t>(ksmps)) << run.out;
    for (float sample : played.samples)
        ASSERT_TRUE(std::isfinite(sample)) << run.out;

    const size_t frames = std::min(
        {expected.frames(), static_cast<size_t>(comparedFrames) - ksmps, played.frames() - ksmps});
    const double tolerance = entry.kind == Kind::Random ? 4 : 1;
    bool sounds = false;
    for (int c = 0; c < played.channels; ++c) {
        const double bareLevel = rms(expected, c, 0, frames);
        const double playedLevel = rms(played, c, ksmps, frames) / voltsAtFullScale;
        if (bareLevel < silentRms) {
            EXPECT_LT(playedLevel, 2 * silentRms)
                << "channel " << c + 1 << " is silent in bare Csound";
            continue;
        }
        sounds = true;
        EXPECT_NEAR(20 * std::log10(std::max(playedLevel, 1e-12) / bareLevel), 0, tolerance)
            << "channel " << c + 1 << ": RMS " << playedLevel * voltsAtFullScale
            << " V against 5 V x " << bareLevel << "\n"
            << run.out;
    }
    EXPECT_TRUE(sounds) << "bare Csound renders no sound in the first 3 s";
}

INSTANTIATE_TEST_SUITE_P(ManualExamples, CorpusFile, ::testing::ValuesIn(readList()),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                             std::string name = fs::path(info.param.file).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
