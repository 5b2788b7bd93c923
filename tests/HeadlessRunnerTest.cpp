// rack-headless end to end: fixture instruments packaged into plug-in folders with
// scripts/package.sh, loaded by the runner binary with dlopen like a host would.
#include <OutputAnalysis.hpp>
#include <ScoreStarts.hpp>
#include <Shell.hpp>
#include <standin/RasterRenderer.hpp>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test process packages into a folder of its own, so that parallel tests never replace a
// plug-in another one has loaded.
fs::path scratchDir() {
    static const fs::path dir =
        support::processFolder(fs::path(VELLORA_BINARY_DIR) / "runner-tests");
    return dir;
}

using support::Outcome;
using support::quote;
using support::readFile;
using support::ScratchCleanup;

// This runs before main, during static initialisation. googletest takes over the object and
// deletes it after the run.
const auto* const cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup(scratchDir()));

// Each command writes to the same two files and replaces what the last one left, so a test has to
// use the returned Outcome, not the files, to compare two runs.
Outcome runShell(const std::string& command) {
    return support::runShell(command, scratchDir() / "stdout.txt", scratchDir() / "stderr.txt");
}

// Each argument is quoted by itself, so blanks, parentheses and quotes in paths or signal texts
// reach the runner unchanged.
Outcome runner(const std::vector<std::string>& arguments) {
    std::string command = quote(RACK_HEADLESS);
    for (const std::string& argument : arguments)
        command += " " + quote(argument);
    return runShell(command);
}

/// The plug-in folder of tests/fixtures/<name>.csd: packaged once for the whole test run by
/// CTest's fixture, or here on first use when the program runs alone.
std::string plugin(const std::string& name) {
    const fs::path prepared = fs::path(VELLORA_RUNNER_PLUGINS) / name;
    // The folder alone is not enough: plugin.json has to be in it before the prepared copy is
    // used.
    if (fs::exists(prepared / "plugin.json"))
        return prepared.string();
    // One entry per fixture, kept for the life of the process, so that several tests can ask for
    // the same plug-in while the script runs once for it.
    static std::map<std::string, std::string> packaged;
    auto found = packaged.find(name);
    if (found != packaged.end())
        return found->second;
    const fs::path plugins = scratchDir() / "plugins";
    Outcome made = runShell("BUILD_DIR=" + quote(VELLORA_BINARY_DIR) + " " +
                            quote(std::string(VELLORA_SOURCE_DIR) + "/scripts/package.sh") + " " +
                            quote(std::string(VELLORA_FIXTURES_DIR) + "/" + name + ".csd") + " " +
                            quote(plugins));
    // A function that returns a value can't use ASSERT. After a failed packaging the path is still
    // stored, so later callers get it without a second attempt, and their runs then fail on it.
    EXPECT_EQ(made.status, 0) << made.err;
    return packaged[name] = (plugins / name).string();
}

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
};

// A file that can't be opened gives rate 0, 0 channels and no samples. Callers therefore check the
// channels or the sample count before they index into the samples.
Wav readWav(const fs::path& path) {
    Wav wav;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return wav;
    wav.rate = info.samplerate;
    wav.channels = info.channels;
    // The samples are interleaved: frame n of channel c is at n * channels + c.
    wav.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, wav.samples.data(), info.frames);
    sf_close(file);
    return wav;
}

/// Writes interleaved frames as a 32-bit float WAV file; false when it cannot be written.
bool writeWav(const fs::path& path, int rate, int channels, const std::vector<float>& samples) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    // Float samples keep voltages above 1.0 as they are, where an integer format would clip or
    // round them.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    fs::create_directories(path.parent_path());
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // libsndfile counts frames here, not single values: 200 values in 2 channels are 100 frames.
    // `channels` must not be 0.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(file);
    return true;
}

/// What the runner feeds for sine:HZ:AMP at 48 kHz.
float sine(int frame, double hz, double amplitude) {
    double cycles = frame * hz / 48000.0;
    // Only the fraction of a cycle goes into sin, which keeps its argument small on long runs.
    // Frame 110 at 440 Hz is 1.00833 cycles, so 0.00833 is used.
    cycles -= std::floor(cycles);
    return static_cast<float>(amplitude * std::sin(2.0 * M_PI * cycles));
}

// Collects six bits per character and emits a byte as soon as eight are waiting. For "TWFu", T is
// 19 and W is 22: together 1238 in 12 bits, shifted right by the 4 left over gives 77, the letter
// M. Decoding stops at the first character outside the alphabet, which is how the padding "=" ends
// it.
std::string decodeBase64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const std::string::size_type value = alphabet.find(c);
        if (value == std::string::npos)
            break;
        // Bits that were already emitted move up and out of the unsigned value. Unsigned overflow
        // is well defined, so they need no clearing.
        bits = bits << 6 | static_cast<unsigned>(value);
        if ((count += 6) >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return bytes;
}

/// The text after `start` up to the next `end`, or empty.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
    const std::string::size_type from = text.find(start);
    if (from == std::string::npos)
        return "";
    // The search for `end` starts behind `start`, because `start` may contain it:
    // src="data:image/png;base64, has a quote of its own, and the closing one is wanted.
    const std::string::size_type to = text.find(end, from + start.size());
    return to == std::string::npos ? ""
                                   : text.substr(from + start.size(), to - from - start.size());
}

// Replaces any existing file. Binary mode matters for the decoded PNG and WAV data, whose bytes
// must not be changed.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

} // namespace

TEST(HeadlessRunner, OutputIsTheInputDelayedByKsmps) {
    const fs::path wavPath = scratchDir() / "pass.wav";
    Outcome run = runner({"run", plugin("runner-passthrough"), "--seconds", "0.05", "--rate",
                          "48000", "--input", "0=sine:440:2", "--wav", wavPath.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    Wav wav = readWav(wavPath);
    ASSERT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 48000);
    // 0.05 s at 48000 Hz.
    ASSERT_EQ(wav.samples.size(), 2400u);
    for (int n = 0; n < 32; n++)
        ASSERT_EQ(wav.samples[n], 0.f) << "sample " << n << ", before the first period";
    // Output sample 32 has to hold input frame 0, sample 33 frame 1 and so on. The tolerance
    // allows for rounding only; a shift by a single sample would exceed it.
    for (int n = 32; n < 2400; n++)
        ASSERT_NEAR(wav.samples[n], sine(n - 32, 440, 2), 1e-6) << "sample " << n;

    EXPECT_NE(run.out.find("Csound    running"), std::string::npos) << run.out;
    // The sine moves on by 11/1200 of a cycle per sample, so within 1200 samples one falls exactly
    // on a quarter cycle. That is why the printed peak is the full 2 V.
    EXPECT_NE(run.out.find("output 0: peak 2.0000 V"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("input 0   cvinput   \"in\""), std::string::npos) << run.out;
}

TEST(HeadlessRunner, ParameterReachesCsoundFromTheSecondPeriod) {
    const fs::path wavPath = scratchDir() / "half.wav";
    Outcome run =
        runner({"run", plugin("runner-passthrough"), "--seconds", "0.01", "--rate", "48000",
                "--input", "0=dc:4", "--param", "gain=0.5", "--wav", wavPath.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    // The first period sees the knob's value(1); the parameter, named by its channel, is sent
    // after it.
    Wav wav = readWav(wavPath);
    ASSERT_EQ(wav.samples.size(), 480u);
    // Samples 32 to 63 carry the first period's result, 4 V times the initial gain of 1.
    EXPECT_EQ(wav.samples[40], 4.f);
    // The second period's result starts here, at 2 * 32, already with the gain of 0.5. Sample 479,
    // the last one, shows that it stays.
    EXPECT_EQ(wav.samples[64], 2.f);
    EXPECT_EQ(wav.samples[479], 2.f);
    EXPECT_NE(run.out.find("param 0   rslider   \"gain\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("= 0.5"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Controls  1 parameter, 1 input, 1 output, 1 light (and 1 line of "
                           "panel art"),
              std::string::npos)
        << run.out;
}

TEST(HeadlessRunner, WavFileInputIsPlayedThrough) {
    const fs::path input = scratchDir() / "ramp.wav";
    std::vector<float> ramp;
    for (int n = 0; n < 100; n++) {
        ramp.push_back(n / 100.f);
        // The second channel is held at -1 V, so taking the wrong channel or a mix of both can't
        // produce the expected values.
        ramp.push_back(-1.f);
    }
    ASSERT_TRUE(writeWav(input, 48000, 2, ramp));
    const fs::path output = scratchDir() / "ramp-out.wav";
    Outcome run = runner({"run", plugin("runner-passthrough"), "--seconds", "0.005", "--rate",
                          "48000", "--input", "0=" + input.string(), "--wav", output.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    Wav wav = readWav(output);
    // 0.005 s at 48000 Hz, which is longer than the 100 frames of the file plus the delay of 32.
    ASSERT_EQ(wav.samples.size(), 240u);
    // Output 82 is file frame 50, and the ramp is 50 / 100 there.
    EXPECT_FLOAT_EQ(wav.samples[32 + 50], 0.5f) << "the first channel, delayed";
    // Frame 150 lies past the 100 frames of the file: the input must neither loop nor hold its
    // last value of 0.99.
    EXPECT_EQ(wav.samples[32 + 150], 0.f) << "0 V after the file's end";
}

TEST(HeadlessRunner, WavFileInputAtAnotherRateIsResampledBandLimited) {
    // A 1 kHz sine at 24 kHz: joining its samples with straight lines would miss by 4 mV.
    const fs::path input = scratchDir() / "sine24k.wav";
    // 2400 frames at 24000 Hz last 0.1 s and have to come out as 4800 frames at 48000 Hz.
    std::vector<float> sine24k;
    for (int n = 0; n < 2400; n++)
        sine24k.push_back(static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * n / 24000.0)));
    ASSERT_TRUE(writeWav(input, 24000, 1, sine24k));
    const fs::path output = scratchDir() / "sine48k.wav";
    Outcome run = runner({"run", plugin("runner-passthrough"), "--seconds", "0.1", "--rate",
                          "48000", "--input", "0=" + input.string(), "--wav", output.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("resampled to 48000 Hz by libsamplerate"), std::string::npos) << run.out;
    Wav wav = readWav(output);
    ASSERT_EQ(wav.samples.size(), 4800u);
    double worst = 0;
    // Only the middle is compared. A band-limited filter needs neighbours on both sides of a
    // sample, and near the ends of the file they are missing.
    for (int n = 1000; n < 3800; n++)
        worst = std::max(worst, std::fabs(double(wav.samples[32 + n]) - sine(n, 1000, 0.5)));
    // 1 mV is well below the 4 mV that straight lines would miss by, so linear interpolation can't
    // pass.
    EXPECT_LT(worst, 1e-3);
}

TEST(HeadlessRunner, PngShowsThePanel) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // The expected size follows from this: the panel is 120 x 380 units, so 2 pixels per unit
        // make 240 x 760. The first three cases give no --zoom and expect 2.
        int pixelsPerUnit;
    };
    const std::string folder = plugin("runner-passthrough");
    const fs::path png = scratchDir() / "panel.png";
    const Case cases[] = {
        {"run", {"run", folder, "--seconds", "0.01", "--png", png.string()}, 2},
        {"panel", {"panel", folder, "--png", png.string()}, 2},
        {"preview", {"panel", folder, "--png", png.string(), "--preview"}, 2},
        {"zoom 1", {"panel", folder, "--png", png.string(), "--zoom", "1"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write to the same path. Without the removal, the picture of the case before
        // could pass for this one's.
        fs::remove(png);
        Outcome run = runner(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        std::string error;
        standin::RasterImage image = standin::readPng(png.string(), &error);
        ASSERT_EQ(image.width, 120 * c.pixelsPerUnit) << error;
        ASSERT_EQ(image.height, 380 * c.pixelsPerUnit);
        // Counts the pixels that differ from the top left one. More than a twentieth must do so:
        // at 240 x 760, over 9120 of 182400.
        size_t differing = 0;
        for (uint32_t pixel : image.pixels)
            differing += pixel != image.pixels[0];
        EXPECT_GT(differing, image.pixels.size() / 20) << "a panel is not one colour";
    }
}

TEST(HeadlessRunner, CsoundStatusIsReported) {
    Outcome ended = runner({"run", plugin("runner-short"), "--seconds", "0.1"});
    EXPECT_EQ(ended.status, 0) << ended.err;
    std::string::size_type at = ended.out.find("performance ended: the outputs stopped at sample ");
    ASSERT_NE(at, std::string::npos) << ended.out;
    // The searched text is 49 characters long, so the number begins right behind it. atol stops at
    // the first character that is not a digit.
    long sample = std::atol(ended.out.c_str() + at + 49);
    EXPECT_GE(sample, 480) << "the score lasts 0.01 s at 48 kHz";
    // The end is noticed between periods, so up to three periods of 32 samples are allowed on top:
    // 576 at the latest.
    EXPECT_LE(sample, 480 + 3 * 32) << ended.out;
}

TEST(HeadlessRunner, CompileErrorsNameTheFileAndLine) {
    // The errors of a packaged copy name the file it was copied from: the one to edit.
    const std::string fixtures = VELLORA_FIXTURES_DIR;
    // The instrument as the last error line names it. For a packaged copy it gives both paths,
    // while the errors themselves name the fixture only.
    const std::string broken = fixtures + "/runner-broken.csd (packaged as " +
                               plugin("runner-broken") + "/runner-broken.csd)";
    const std::string argtypes = fixtures + "/runner-argtypes.csd (packaged as " +
                                 plugin("runner-argtypes") + "/runner-argtypes.csd)";
    // One error with its line break, shared by the run, panel and inspect cases, which must all
    // word it alike.
    const std::string syntax = fixtures + "/runner-broken.csd:9: error: syntax error, unexpected "
                                          "T_IDENT (token \"nosuchopcode\")\n";
    // `errors` is everything expected on the error stream before the runner's own last line, so it
    // has to end with a line break.
    struct Case {
        std::vector<std::string> arguments;
        std::string instrument;
        std::string errors;
    };
    const Case cases[] = {
        // Made at 44100 Hz, then again at the run's rate: each error once.
        {{"run", plugin("runner-broken"), "--seconds", "0.01", "--rate", "48000"}, broken, syntax},
        {{"panel", plugin("runner-broken"), "--png", (scratchDir() / "broken.png").string()},
         broken,
         syntax},
        {{"inspect", plugin("runner-broken")}, broken, syntax},
        {{"run", plugin("runner-argtypes"), "--seconds", "0.01"},
         argtypes,
         fixtures + "/runner-argtypes.csd:9: error: Unable to find opcode entry for 'oscili' with "
                    "matching argument types: Found: a oscili Sc\n"},
        {{"inspect", fixtures + "/runner-include.csd"},
         fixtures + "/runner-include.csd",
         fixtures + "/runner-include.orc:3: error: syntax error, unexpected T_IDENT (token "
                    "\"nosuchopcode\")\n"},
        {{"inspect", fixtures + "/runner-include-missing.csd"},
         fixtures + "/runner-include-missing.csd",
         fixtures + "/runner-include-missing.csd: error: Cannot open #include'd file "
                    "runner-no-such-file.orc\n"},
    };
    // The include cases expect an error inside an included file to name that file and its line,
    // and a missing include to name the file that asked for it, without a line number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        Outcome run = runner(c.arguments);
        EXPECT_EQ(run.status, 1);
        // The whole stream is compared, not searched: an error printed twice or a stray message
        // fails the test.
        EXPECT_EQ(run.err,
                  c.errors + "rack-headless: Csound could not compile " + c.instrument + "\n");
        // Only run prints a status block on standard output. There the errors follow on a line
        // indented by ten blanks.
        if (c.arguments[0] == "run") {
            EXPECT_NE(run.out.find("Csound    could not compile\n          " + c.errors),
                      std::string::npos)
                << run.out;
        }
    }
}

// As in Rack, the module is made at 44100 Hz and then told the chosen rate: Csound must follow,
// or every pitch is 8.8% sharp at 48 kHz.
TEST(HeadlessRunner, DemoAtTheChosenRatePlaysC4ForZeroVolts) {
    // The Demo is packaged by the test itself, since plugin() only knows the files in the fixtures
    // folder.
    const fs::path plugins = scratchDir() / "plugins";
    Outcome made =
        runShell("BUILD_DIR=" + quote(VELLORA_BINARY_DIR) + " " +
                 quote(std::string(VELLORA_SOURCE_DIR) + "/scripts/package.sh") + " " +
                 quote(std::string(VELLORA_SOURCE_DIR) + "/res/Demo.csd") + " " + quote(plugins));
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path wavPath = scratchDir() / "demo.wav";
    // Drone on, triangle wave; the pitch input unpatched, at 0 V.
    Outcome run = runner({"run", (plugins / "Demo").string(), "--seconds", "1", "--rate", "48000",
                          "--param", "3=1", "--param", "1=3", "--wav", wavPath.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    // The blanks and the line break belong to the search, so this finds a line that states just
    // the rate, not a longer one that mentions it.
    EXPECT_NE(run.out.find("          sr 48000 Hz\n"), std::string::npos) << run.out;

    Wav wav = readWav(wavPath);
    ASSERT_EQ(wav.rate, 48000);
    int crossings = 0;
    size_t first = 0, last = 0;
    // Skips the first half second, so that the start of the sound can't disturb the measurement.
    // The extra 1 keeps i - 1 inside the second half.
    for (size_t i = wav.samples.size() / 2 + 1; i < wav.samples.size(); ++i) {
        // Counts rising crossings only, which a triangle wave has once per cycle.
        if (wav.samples[i - 1] < 0.f && wav.samples[i] >= 0.f) {
            // The index is kept at the first crossing alone, when the count is still 0; the
            // increment takes place at every crossing.
            first = crossings++ == 0 ? i : first;
            last = i;
        }
    }
    // Also keeps the division below from a zero distance: with more than ten crossings, `last`
    // lies behind `first`.
    ASSERT_GT(crossings, 10);
    // N crossings enclose N - 1 cycles. At C4, 130 crossings span about 23667 samples, and 129 *
    // 48000 / 23667 is 261.63 Hz. The tolerance of 0.5% is far below the 8.8% by which a wrong
    // rate would shift the pitch.
    EXPECT_NEAR((crossings - 1) * 48000.0 / double(last - first), 261.63, 261.63 * 0.005);
}

// Each instrument is run twice with the same settings, once from a folder packaged for it and once
// through the player, and the sound and the picture are compared byte for byte. Then come the
// cases where the two differ on purpose: who accepts --instrument and who requires it.
TEST(HeadlessRunner, ThePlayerOnAFilePlaysAndDrawsAsThePackagedFile) {
    const fs::path plugins = scratchDir() / "plugins";
    const std::string package = quote(std::string(VELLORA_SOURCE_DIR) + "/scripts/package.sh");
    Outcome made = runShell("BUILD_DIR=" + quote(VELLORA_BINARY_DIR) + " " + package +
                            " --player " + quote(plugins));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string player = (plugins / "VelloraPlayer").string();

    // The Demo, and the Poly Demo with a cable of three channels into its pitch input.
    const std::vector<std::pair<std::string, std::string>> instruments = {
        {"Demo", "sine:3"},
        {"PolyDemo", "dc:0,dc:0.5,sine:2"},
    };
    for (const auto& instrument : instruments) {
        SCOPED_TRACE(instrument.first);
        const std::string file = std::string(VELLORA_SOURCE_DIR) + "/res/" + instrument.first + ".csd";
        made = runShell("BUILD_DIR=" + quote(VELLORA_BINARY_DIR) + " " + package + " " +
                        quote(file) + " " + quote(plugins));
        ASSERT_EQ(made.status, 0) << made.err;
        // Both runs share this list, so a difference in the results can only come from how the
        // instrument was loaded.
        const std::vector<std::string> settings = {"--seconds", "1",     "--rate",
                                                   "48000",     "--param", "3=1",
                                                   "--param",   "4=0.8",   "--input",
                                                   "0=" + instrument.second};
        std::vector<std::string> packaged = {"run", (plugins / instrument.first).string()};
        std::vector<std::string> played = {"run", player, "--instrument", file};
        // Goes through pointers because the loop extends the two vectors themselves; a list of the
        // vectors would hold copies.
        for (std::vector<std::string>* arguments : {&packaged, &played}) {
            const std::string name = arguments == &packaged ? "packaged" : "played";
            arguments->insert(arguments->end(), settings.begin(), settings.end());
            // The output names are the only arguments that differ beyond the plug-in. The next
            // instrument overwrites the files, which is why the comparison happens inside the
            // outer loop.
            arguments->insert(arguments->end(), {"--wav", (scratchDir() / (name + ".wav")).string(),
                                                 "--png", (scratchDir() / (name + ".png")).string()});
            Outcome run = runner(*arguments);
            ASSERT_EQ(run.status, 0) << run.err << run.out;
        }
        // Compared as a bool: EXPECT_EQ would print both files' binary content on a failure.
        EXPECT_TRUE(readFile(scratchDir() / "played.wav") ==
                    readFile(scratchDir() / "packaged.wav"));
        EXPECT_EQ(readWav(scratchDir() / "played.wav").channels,
                  readWav(scratchDir() / "packaged.wav").channels);
        EXPECT_TRUE(readFile(scratchDir() / "played.png") ==
                    readFile(scratchDir() / "packaged.png"));
    }

    // A score that ends: both stop at the same sample, the ending call's sample sent by both.
    const std::string shortFile = std::string(VELLORA_FIXTURES_DIR) + "/runner-short.csd";
    std::string stopped[2];
    // The first round uses the packaged fixture and the second one the player. Both run for 0.05
    // s, longer than the score.
    for (int p = 0; p < 2; p++) {
        const std::string name = p == 0 ? "short-packaged.wav" : "short-played.wav";
        Outcome run = runner(
            p == 0 ? std::vector<std::string>{"run", plugin("runner-short"), "--seconds", "0.05",
                                              "--wav", (scratchDir() / name).string()}
                   : std::vector<std::string>{"run", player, "--instrument", shortFile, "--seconds",
                                              "0.05", "--wav", (scratchDir() / name).string()});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string::size_type at = run.out.find("stopped at sample ");
        ASSERT_NE(at, std::string::npos) << run.out;
        // Keeps the phrase and its number. The phrase is 18 characters long, so the search for the
        // next blank starts at the number and ends the text behind it.
        stopped[p] = run.out.substr(at, run.out.find(' ', at + 18) - at);
    }
    EXPECT_EQ(stopped[0], stopped[1]);
    EXPECT_TRUE(readFile(scratchDir() / "short-played.wav") ==
                readFile(scratchDir() / "short-packaged.wav"));

    const std::string demo = std::string(VELLORA_SOURCE_DIR) + "/res/Demo.csd";
    Outcome inspect = runner({"inspect", player, "--instrument", demo});
    EXPECT_EQ(inspect.status, 0) << inspect.err;
    // The player has to report the controls of the given file.
    EXPECT_NE(inspect.out.find("29 controls"), std::string::npos) << inspect.out;
    // The per-folder plug-in takes no file.
    Outcome refused = runner({"run", (plugins / "Demo").string(), "--instrument", demo});
    // The option is known to the command line, so this is refused with status 1, not with the 2
    // that an option foreign to the command gets.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("takes no --instrument"), std::string::npos) << refused.err;
    // The player plays nothing without one.
    for (const char* command : {"run", "inspect"}) {
        Outcome bare = runner({command, player});
        EXPECT_EQ(bare.status, 1) << command;
        EXPECT_NE(bare.err.find("the player needs --instrument FILE.csd"), std::string::npos)
            << bare.err;
    }

    // A file that does not compile leaves the player without outputs: --wav says why.
    const std::string broken = std::string(VELLORA_FIXTURES_DIR) + "/runner-broken.csd";
    const fs::path brokenWav = scratchDir() / "broken-played.wav";
    Outcome failed = runner(
        {"run", player, "--instrument", broken, "--seconds", "0.01", "--wav", brokenWav.string()});
    EXPECT_EQ(failed.status, 1);
    // No "packaged as" here, unlike for a packaged folder: the player reads the file where it is,
    // so one path says it all.
    EXPECT_EQ(failed.err, broken +
                              ":9: error: syntax error, unexpected T_IDENT (token "
                              "\"nosuchopcode\")\nrack-headless: Csound could not compile " +
                              broken + "\n");
    // The run has to fail before it creates the WAV file, so no empty one is left behind.
    EXPECT_FALSE(fs::exists(brokenWav));

    // The rate comes from the instance, whatever the file prints.
    const fs::path talker = scratchDir() / "talker.csd";
    // The instrument prints a line that looks like a report of the sample rate, with a wrong
    // value. Taking the rate from Csound's messages would show 44100 instead of 48000.
    writeFile(talker, "<CsoundSynthesizer>\n<CsInstruments>\nksmps = 32\nnchnls = 1\ninstr 1\n"
                      "prints \"sr = 44100\\n\"\nout oscili(0.5, 440)\nendin\n"
                      "</CsInstruments>\n<CsScore>\ni1 0 1\n</CsScore>\n</CsoundSynthesizer>\n");
    Outcome talking = runner(
        {"run", player, "--instrument", talker.string(), "--seconds", "0.1", "--rate", "48000"});
    ASSERT_EQ(talking.status, 0) << talking.err;
    EXPECT_NE(talking.out.find("          sr 48000 Hz\n"), std::string::npos) << talking.out;
}

TEST(HeadlessRunner, InspectSaysWhenNothingStartsAnInstrument) {
    // An orchestra and a score; a file whose notes come from MIDI has only f statements.
    auto csd = [](const std::string& orchestra, const std::string& score) {
        // `orchestra` lands ahead of instr 1, in the part that Csound runs at the start, so a
        // schedule or event_i passed here really starts something. `score` has to bring its own
        // CsScore tags or be empty.
        return "<CsoundSynthesizer>\n<CsInstruments>\nnchnls = 1\n" + orchestra +
               "\ninstr 1\nout oscili(0.1, cpsmidi())\nendin\n</CsInstruments>\n" + score +
               "\n</CsoundSynthesizer>\n";
    };
    // Opens the score section only; each case closes it after its own statements.
    const std::string scored = "<CsScore>\n";
    struct Case {
        const char* name;
        std::string text;
        bool starts;
    };
    // The first three cases have nothing that starts a note. The others either start one or can't
    // be judged from the text, such as an included score or one made by a program, and then the
    // answer is true, so that no false remark appears.
    const Case cases[] = {
        {"f0 only", csd("massign 0, 1", scored + "f0 z\n</CsScore>"), false},
        {"no score", csd("", ""), false},
        {"notes only in comments",
         csd("; schedule 1, 0, 1", scored + "; i1 0 1\n/* i1 0 2\n*/ f 1 0 16 10 1\ne\n</CsScore>"),
         false},
        {"i statement", csd("", scored + "i1 0 1\n</CsScore>"), true},
        {"named, spaced", csd("", scored + "i \"Name\" 0 1\n</CsScore>"), true},
        {"in a loop", csd("", scored + "{ 4 N\ni1 [$N] 1\n}\n</CsScore>"), true},
        {"alwayson", csd("alwayson \"Drone\"", scored + "f0 z\n</CsScore>"), true},
        {"schedule in instr 0", csd("schedule 1, 0, 1", ""), true},
        {"event_i", csd("event_i \"i\", 1, 0, 1", ""), true},
        {"score included", csd("", scored + "#include \"notes.sco\"\n</CsScore>"), true},
        {"score made by a program", csd("", "<CsScore bin=\"python3\">\nx\n</CsScore>"), true},
        {"no CSD", "instr 1\nendin\n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(headless::startsAnInstrument(c.text), c.starts) << c.name;

    const fs::path plugins = scratchDir() / "plugins";
    Outcome made = runShell("BUILD_DIR=" + quote(VELLORA_BINARY_DIR) + " " +
                            quote(std::string(VELLORA_SOURCE_DIR) + "/scripts/package.sh") +
                            " --player " + quote(plugins));
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path midiOnly = scratchDir() / "midi-only.csd";
    // The first case's text: an f0 statement, and an instrument assigned to a MIDI channel.
    writeFile(midiOnly, cases[0].text);
    Outcome inspect = runner(
        {"inspect", (plugins / "VelloraPlayer").string(), "--instrument", midiOnly.string()});
    // The remark is information only: the file is in order, and the exit status stays 0.
    EXPECT_EQ(inspect.status, 0) << inspect.err;
    EXPECT_NE(inspect.out.find("  no score event starts an instrument; play it with MIDI\n"),
              std::string::npos)
        << inspect.out;
}

TEST(HeadlessRunner, InspectCompilesWithTheModulesOptions) {
    // Options that a module overrides (devices, a MIDI file) fail no compile in inspect either.
    const fs::path plugins = scratchDir() / "plugins";
    Outcome made = runShell("BUILD_DIR=" + quote(VELLORA_BINARY_DIR) + " " +
                            quote(std::string(VELLORA_SOURCE_DIR) + "/scripts/package.sh") +
                            " --player " + quote(plugins));
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path file = scratchDir() / "devices.csd";
    // Asks for a sound device, a MIDI device and a MIDI file that does not exist. Taken at their
    // word, these options could fail on a machine without them, although the orchestra itself
    // compiles.
    writeFile(file, "<CsoundSynthesizer>\n<CsOptions>\n-odac -M0 -+rtmidi=virtual -F missing.mid\n"
                    "</CsOptions>\n<CsInstruments>\nnchnls = 1\ninstr 1\nout oscili(0.1, 440)\n"
                    "endin\n</CsInstruments>\n<CsScore>\ni1 0 1\n</CsScore>\n"
                    "</CsoundSynthesizer>\n");
    Outcome inspect =
        runner({"inspect", (plugins / "VelloraPlayer").string(), "--instrument", file.string()});
    EXPECT_EQ(inspect.status, 0) << inspect.err;
    // Not even a message about the missing MIDI file may reach the error stream.
    EXPECT_EQ(inspect.err, "");
}

TEST(HeadlessRunner, InspectListsControlsAndWarns) {
    Outcome inspect = runner({"inspect", plugin("runner-inspect")});
    ASSERT_EQ(inspect.status, 0) << inspect.err;
    // The first four lines are rows of the table of controls, compared with their column spacing,
    // so a change in a column's width shows up here. The other eight are the warnings.
    const char* const expected[] = {
        "    2  rslider     \"cutoff\"            10,10,50,50          param 0",
        "    4  rslider     \"unread\"            110,10,50,50         param 2",
        "    5  button      \"button_\"           0,0,80,30            param 3",
        "    9  cvoutput    \"out\"               60,340,25,25         output 0",
        "channel \"cutoff\" is shared by 2 controls: line 2 (rslider), line 3 (rslider)",
        "line 4: rslider at 110,10,50,50 lies outside the panel (150 x 380)",
        "line 4: parameter channel \"unread\" never appears in the orchestra",
        "line 5: \"bound(\" is no identifier; did you mean \"bounds(\"?",
        "line 5: \"chanel(\" is no identifier; did you mean \"channel(\"?",
        "line 6: starts with a blank, so \"checkbox\" is skipped",
        "line 7: \"rslidr\" is no type word, so the line is skipped; did you mean \"rslider\"?",
        "line 8: \"text(\" follows \",\" instead of a blank, so it is not read",
    };
    for (const char* line : expected)
        EXPECT_NE(inspect.out.find(line), std::string::npos) << line << "\n" << inspect.out;
    EXPECT_EQ(inspect.out.find("\"sub\""), std::string::npos) << "a skipped line is no control";
    // Equals the number of warnings in the list above, so a new or a doubled warning changes the
    // count.
    EXPECT_NE(inspect.out.find("8 warnings:"), std::string::npos) << inspect.out;
}

TEST(HeadlessRunner, InspectWarnsAboutWhatTheReaderTakesSilently) {
    const std::string file = std::string(VELLORA_FIXTURES_DIR) + "/inspect-mistakes.csd";
    // Takes the CSD file itself: inspect needs no packaged folder.
    Outcome inspect = runner({"inspect", file});
    ASSERT_EQ(inspect.status, 0) << inspect.err;
    const char* const expected[] = {
        "line 1: the panel is 100000 units wide, over 100 HP (1500): too wide for a rack row, and "
        "for rack-headless to draw at zoom 2",
        "line 2: \"knob\" is no type word, so the line is skipped; the types are rslider,",
        "line 3: bounds(30, 40, 60) has 3 values: it wants x, y, width and height",
        "line 4: bounds(10, 100 60, 60): a comma is missing between 100 and 60",
        "line 5: range( is not closed: a \")\" is missing",
        "line 6: range(0, 1) has 2 values: it wants min, max and default",
        "line 7: fontcolour(300, 0, 0, 255): 300 is outside 0 to 255",
        "line 8: label at 10,200 is on the same spot as line 7 (label)",
        "line 9: image file \"res/missing.svg\" is found neither beside the instrument nor in the "
        "folder above it",
        "line 10: value(3) differs from the range's default 2: the channel reads 3 for the first "
        "control period, then the parameter's 2",
        // Named inside <CsoundSynthesizer>, inside "oscili" and in a comment: none is read.
        "line 11: parameter channel \"sound\" never appears in the orchestra",
        "line 12: parameter channel \"os\" never appears in the orchestra",
        "line 13: parameter channel \"amp\" never appears in the orchestra",
    };
    // Searches for each text by itself, so the order in which the warnings are printed does not
    // matter.
    for (const char* line : expected)
        EXPECT_NE(inspect.out.find(line), std::string::npos) << line << "\n" << inspect.out;
    // The list above checks the wording of 13 of them. A warning added or dropped for this fixture
    // means that this number has to change too.
    EXPECT_NE(inspect.out.find("14 warnings:"), std::string::npos) << inspect.out;

    // The same panel too wide for the runner's picture says so, rather than that it has no size;
    // its form is clamped to the widest Rack panel first.
    const fs::path source = scratchDir() / "Wide.csd";
    std::string text = readFile(file);
    // Cuts from the first "image " up to the rslider at 200, which takes out the image whose file
    // does not exist. Both texts have to stay in the fixture in this order.
    text.erase(text.find("image "), text.find("rslider bounds(200") - text.find("image "));
    writeFile(source, text);
    Outcome made = runShell("BUILD_DIR=" + quote(VELLORA_BINARY_DIR) + " " +
                            quote(std::string(VELLORA_SOURCE_DIR) + "/scripts/package.sh") + " " +
                            quote(source) + " " + quote(scratchDir() / "plugins"));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string png = (scratchDir() / "wide.png").string();
    Outcome wide = runner({"panel", (scratchDir() / "plugins" / "Wide").string(), "--png", png});
    EXPECT_EQ(wide.status, 1);
    // 100 HP are 1500 units, so the clamped panel of 30000 units is 2000 HP wide. At zoom 2 it
    // would need 60000 pixels, above the limit of 32767.
    EXPECT_EQ(wide.err, "rack-headless: " + png +
                            ": the panel is too wide to draw: 30000 units at zoom 2 make more "
                            "than 32767 px\n");
}

TEST(HeadlessRunner, PolyphonicPortsInTheWavSummaryAndInspection) {
    const fs::path wavPath = scratchDir() / "poly.wav";
    Outcome run = runner({"run", plugin("runner-poly"), "--seconds", "0.01", "--rate", "48000",
                          "--input", "0=dc:1,dc:2,dc:3", "--wav", wavPath.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    Wav wav = readWav(wavPath);
    // The WAV file has a fixed slot for every channel that a port declares, so the poly output
    // takes four even though the cable carries three.
    ASSERT_EQ(wav.channels, 5) << "the mono output, then the 4 channels of the poly one";
    ASSERT_EQ(wav.samples.size(), 480u * 5);
    // The mono output comes first. The three channels of 1, 2 and 3 V come out as 11, 22 and 33 V,
    // and the fourth voice has no input channel, so it is at 0 V.
    const float expected[5] = {7.f, 11.f, 22.f, 33.f, 0.f};
    // Starts at 32 because the outputs are delayed by one period.
    for (int n = 32; n < 480; n++)
        for (int c = 0; c < 5; c++)
            ASSERT_EQ(wav.samples[n * 5 + c], expected[c]) << "sample " << n << ", channel " << c;
    const char* const summary[] = {
        "input 0   cvinput   \"in\"                 line 2 <- 3 channels: dc 1 V | dc 2 V | dc 3 V",
        "output 0: peak 7.0000 V",
        "output 1: poly 4, 3 of them carried",
        "            channel 3: peak 33.0000 V",
        "(5 channels, every channel of every output in turn, 32-bit float, 1.0 = 1 V)",
    };
    for (const char* line : summary)
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;

    Outcome inspect = runner({"inspect", plugin("runner-poly")});
    ASSERT_EQ(inspect.status, 0) << inspect.err;
    // Apart from the first three lines, these are warnings: a poly() out of range, one on a
    // control that can't use it, and a channel name that clashes with a numbered voice.
    const char* const listed[] = {
        "Voices: instrument \"Pass\", one instance per channel",
        "input 0, poly 4 (\"in1\" to \"in4\")",
        "output 1, poly 4 (\"out1\" to \"out4\")",
        "line 3: poly(40) is not a whole number from 1 to 16: the port has 16 channels",
        "line 6: poly(3) has no effect on rslider: only cvinput and cvoutput are polyphonic",
        "channel \"out1\" is voice 1 of the polyphonic cvoutput \"out\" and also the channel of a "
        "rslider",
    };
    for (const char* line : listed)
        EXPECT_NE(inspect.out.find(line), std::string::npos) << line << "\n" << inspect.out;

    const std::string orchestra = readFile(std::string(VELLORA_FIXTURES_DIR) + "/runner-poly.csd");
    // Each entry puts another name into voice(): the first is well formed but belongs to no
    // instrument, the second is not a valid name at all. The two get different warnings.
    const struct {
        const char* voice;
        const char* warning;
    } voices[] = {{"Nobody", "voice(\"Nobody\") names no instrument of the orchestra"},
                  {"a(b", "voice(\"a(b\") is no instrument name: letters, digits and _ only"}};
    for (const auto& c : voices) {
        // A fresh copy for each name, so that the text to replace is there every time.
        std::string text = orchestra;
        // voice("Pass") is 13 characters long; exactly that part is exchanged.
        text.replace(text.find("voice(\"Pass\")"), 13, std::string("voice(\"") + c.voice + "\")");
        const fs::path path = scratchDir() / "poly-voice.csd";
        writeFile(path, text);
        Outcome named = runner({"inspect", path.string()});
        EXPECT_NE(named.out.find(c.warning), std::string::npos) << c.warning << "\n" << named.out;
    }

    // A cable may carry more channels than the port reads. The surplus is dropped with a note that
    // numbers the channels from 1: of six, the fifth and the sixth.
    Outcome dropped = runner({"run", plugin("runner-poly"), "--seconds", "0.01", "--input",
                              "0=dc:1,dc:2,dc:3,dc:4,dc:5,dc:6"});
    EXPECT_NE(dropped.out.find("Dropped   input 0 \"in\" reads 4 channels (its poly()): channels 5 "
                               "to 6 of its cable were dropped"),
              std::string::npos)
        << dropped.out;

    // One channel here and 16 more from the loop make 17, one above what a cable can carry.
    std::string seventeen = "0=dc:0";
    for (int c = 1; c < 17; c++)
        seventeen += ",dc:0";
    Outcome tooMany = runner({"run", plugin("runner-poly"), "--input", seventeen});
    // Unlike the six channels above, this is an error of the command line, found before anything
    // runs.
    EXPECT_EQ(tooMany.status, 2);
    EXPECT_NE(tooMany.err.find("a cable carries at most 16 channels, not 17"), std::string::npos)
        << tooMany.err;
}

// Status 2 stands for a command line that can't be carried out as written, and status 1 for a
// folder or an output file that fails. Both print a single line that begins with the program's
// name.
TEST(HeadlessRunner, BadInputGetsOneLineAndAnExitStatus) {
    const std::string folder = plugin("runner-passthrough");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // Many of these messages quote the rejected text and name the permitted range, so changing a
    // limit in the runner means changing its message here as well.
    const Case cases[] = {
        {{"frobnicate"},
         2,
         "unknown command \"frobnicate\" (the commands are run, watch, panel, inspect)"},
        {{"run"}, 2, "run needs a plug-in folder"},
        {{"run", folder, "--seconds", "0"},
         2,
         "--seconds wants a number above 0 and at most 3600, not \"0\""},
        {{"run", folder, "--seconds", "nan"},
         2,
         "--seconds wants a number above 0 and at most 3600, not \"nan\""},
        {{"run", folder, "--rate", "10"},
         2,
         "--rate wants a sample rate from 1000 to 768000 Hz, not \"10\""},
        {{"panel", folder, "--png", "p.png", "--zoom", "9"},
         2,
         "--zoom wants a number from 0.25 to 8 pixels per panel unit, not \"9\""},
        {{"run", folder, "--param", "=1"},
         2,
         "--param wants INDEX=VALUE with INDEX a number from 0, not \"=1\""},
        {{"run", folder, "--param", "x=1"},
         2,
         "--param x: no parameter has that channel; the parameters' channels are gain"},
        {{"run", folder, "--param", "0=loud"}, 2, "--param 0=loud: \"loud\" is not a number"},
        {{"run", folder, "--param", "1=0.5"}, 2, "--param 1: the module has 1 parameter"},
        {{"run", folder, "--input", "1=dc:1"}, 2, "--input 1: the module has 1 input"},
        {{"run", folder, "--input", "0=sine:fast"},
         2,
         "input \"sine:fast\": sine: wants a frequency of 0 Hz or more, e.g. sine:110"},
        {{"run", folder, "--input", "0=dc:"}, 2, "input \"dc:\": dc: wants a voltage, e.g. dc:2.5"},
        {{"run", folder, "--wav"}, 2, "--wav needs a value"},
        {{"run", folder, "--preview"}, 2, "--preview is not an option of run"},
        {{"run", folder, folder},
         2,
         "one plug-in folder only: \"" + folder + "\" and \"" + folder + "\""},
        {{"panel", folder}, 2, "panel needs --png OUT.png"},
        {{"watch", "Name.csd"},
         2,
         "watch wants the plug-in folder of \"Name.csd\" (scripts/package.sh makes one)"},
        {{"run", folder, "--input", "0=/no/such.wav"},
         2,
         "input \"/no/such.wav\": no such file; the signals are dc:V, sine:HZ[:AMP] and a WAV "
         "file's path"},
        {{"run", folder, "--input", "0=saw:100"},
         2,
         "input \"saw:100\": there is no signal \"saw:\"; the signals are dc:V, sine:HZ[:AMP] and "
         "a WAV file's path"},
        {{"run", folder, "--seconds", "0.01", "--wav", "/no/such/dir/out.wav"},
         1,
         "/no/such/dir/out.wav: cannot write: System error : No such file or directory."},
        {{"inspect", "/no/such/folder"}, 1, "/no/such/folder: no such folder or file"},
        {{"inspect", VELLORA_FIXTURES_DIR},
         1,
         std::string(VELLORA_FIXTURES_DIR) + "/plugin.json: missing; is " + VELLORA_FIXTURES_DIR +
             " a plug-in folder?"},
    };
    for (const Case& c : cases) {
        // The arguments joined by blanks, for the failure message only; the runner gets them
        // separately.
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        SCOPED_TRACE(shown);
        Outcome run = runner(c.arguments);
        EXPECT_EQ(run.status, c.status);
        // An exact comparison: a second line, a missing line break or a hint added behind the
        // message fails.
        EXPECT_EQ(run.err, "rack-headless: " + c.message + "\n");
    }

    Outcome missing = runner({"run", "/no/such/folder"});
    EXPECT_EQ(missing.status, 1);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // test for a prefix. The rest of the message is left open here.
    EXPECT_EQ(missing.err.rfind("rack-headless: /no/such/folder", 0), 0u) << missing.err;
    // One line break means one line, whatever the message says.
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
}

TEST(HeadlessRunner, HelpGoesToStandardOutput) {
    Outcome help = runner({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: rack-headless COMMAND FOLDER", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    // Without any arguments the same help appears on standard output, but with status 2, so that a
    // script notices that it asked for nothing.
    Outcome bare = runner({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.out, help.out);
}

TEST(HeadlessRunner, ReportHoldsEverySectionAndItsMediaDecode) {
    const fs::path report = scratchDir() / "report.html";
    const fs::path wavPath = scratchDir() / "report.wav";
    Outcome run = runner({"run", plugin("runner-passthrough"), "--seconds", "0.2", "--rate",
                          "48000", "--input", "0=sine:440:2", "--param", "0=0.5", "--wav",
                          wavPath.string(), "--report", report.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("Report    " + report.string()), std::string::npos) << run.out;
    const std::string html = readFile(report);

    // One text from each part of the page: the sections, the values in the tables, the axis labels
    // of the plots, the description of the input and Csound's own messages.
    for (const char* part :
         {"<meta name=\"viewport\"", "id=\"panel\"", "id=\"controls\"", "id=\"outputs\"",
          "id=\"messages\"", "id=\"settings\"", "Csound: running", "<td>param 0</td>",
          "<td>= 0.5</td>", "<td>input 0</td>", "<h3>Warnings</h3>", "time (ms)", "time (s)",
          "frequency (Hz)", "level (dB re 1 V)", "volts (V)", "sine 440 Hz, 2 V peak",
          "UnifiedCSD:"})
        EXPECT_NE(html.find(part), std::string::npos) << part;
    // The section for errors must be absent after a good run; the failed run at the end expects
    // it.
    EXPECT_EQ(html.find("id=\"errors\""), std::string::npos);
    // Csound can colour its messages with escape sequences, which a web page would show as stray
    // characters.
    EXPECT_EQ(std::count(html.begin(), html.end(), '\x1b'), 0) << "colour codes in the messages";
    // Self-contained: nothing names a file or a server.
    for (const char* fetch : {"http:", "https:", "file:", "src=\"/", "url("})
        EXPECT_EQ(html.find(fetch), std::string::npos) << fetch;

    const fs::path png = scratchDir() / "report.png";
    // If the report has no embedded picture, `between` returns nothing and an empty file is
    // written. The size checks below then fail with the reader's error.
    writeFile(png, decodeBase64(between(html, "src=\"data:image/png;base64,", "\"")));
    std::string error;
    standin::RasterImage image = standin::readPng(png.string(), &error);
    // The panel of 120 x 380 units at 2 pixels per unit.
    EXPECT_EQ(image.width, 240) << error;
    EXPECT_EQ(image.height, 760);

    // The sound is the run's output, 10 V to full scale.
    const fs::path heard = scratchDir() / "report-audio.wav";
    writeFile(heard, decodeBase64(between(html, "src=\"data:audio/wav;base64,", "\"")));
    Wav audio = readWav(heard);
    Wav written = readWav(wavPath);
    ASSERT_EQ(audio.rate, 48000);
    ASSERT_EQ(audio.channels, 1);
    // The loop below indexes both with the same n, so their lengths must agree first.
    ASSERT_EQ(audio.samples.size(), written.samples.size());
    // The page's audio is divided by ten, as playback treats 1.0 as full scale: an output of 1 V
    // is 0.1 here. The tolerance is one step of a 16-bit sample.
    for (size_t n = 0; n < audio.samples.size(); n++)
        ASSERT_NEAR(audio.samples[n], written.samples[n] / 10.f, 1.0 / 32768) << "sample " << n;

    // Writes to the same path as the good run, so the text read afterwards also shows that the
    // older report was replaced, even though the status is 1.
    Outcome broken =
        runner({"run", plugin("runner-broken"), "--seconds", "0.01", "--report", report.string()});
    EXPECT_EQ(broken.status, 1);
    const std::string failed = readFile(report);
    EXPECT_NE(failed.find("Csound: could not compile"), std::string::npos);
    EXPECT_NE(failed.find("<section class=\"errors\" id=\"errors\"><h2>Errors</h2><pre>" +
                          std::string(VELLORA_FIXTURES_DIR) +
                          "/runner-broken.csd:9: error: syntax error"),
              std::string::npos);
}

// Feeds a known sine straight into the analysis and looks for it in the spectrum, the start of the
// signal and the envelope. The two lengths cover a full second and a sixteenth of one.
TEST(HeadlessRunner, SpectrumReadsASinesPeakInVolts) {
    struct Case {
        const char* name;
        double hertz, volts;
        int64_t frames;
    };
    const Case cases[] = {{"1 V at 1 kHz, many windows", 1000, 1, 48000},
                          {"5 V at 100 Hz, one short window", 100, 5, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::OutputAnalysis analysis(c.frames, 48000);
        std::vector<float> samples;
        for (int64_t n = 0; n < c.frames; n++)
            samples.push_back(
                static_cast<float>(c.volts * std::sin(2 * M_PI * c.hertz * n / 48000)));
        analysis.add(samples.data(), samples.size());
        headless::Spectrum spectrum = analysis.spectrum();
        // The search below reads levels[loudest] from the first element on.
        ASSERT_FALSE(spectrum.levels.empty());
        size_t loudest = 0;
        for (size_t k = 0; k < spectrum.levels.size(); k++)
            if (spectrum.levels[k] > spectrum.levels[loudest])
                loudest = k;
        // The bins are evenly spaced, so the first two give the width. A sine between two bins may
        // be reported at either, hence a tolerance of one bin.
        const double binWidth = spectrum.frequencies[1] - spectrum.frequencies[0];
        EXPECT_NEAR(spectrum.frequencies[loudest], c.hertz, binWidth);
        // A Hann window loses up to 1.4 dB between bins.
        EXPECT_NEAR(spectrum.levels[loudest], 20 * std::log10(c.volts), 1.5);
        // The start is kept sample by sample for at most 2400 frames, which is 50 ms at 48 kHz.
        // Both cases are longer.
        EXPECT_EQ(analysis.start().size(), std::min<size_t>(c.frames, 2400u));
        // The envelope has to keep the extremes as such: averaging inside a column would bring
        // them below the amplitude. The peaks themselves may fall between samples, so 1% is
        // allowed.
        EXPECT_NEAR(*std::max_element(analysis.maxima().begin(), analysis.maxima().end()), c.volts,
                    c.volts * 0.01);
        EXPECT_NEAR(*std::min_element(analysis.minima().begin(), analysis.minima().end()), -c.volts,
                    c.volts * 0.01);
    }
}

TEST(HeadlessRunner, ReportOpensInABrowser) {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed: the report is not opened in a browser";
    const fs::path report = scratchDir() / "browser.html";
    Outcome run = runner({"run", plugin("runner-passthrough"), "--seconds", "0.5", "--input",
                          "0=sine:220", "--report", report.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    // A probe, added to a copy, writes what the browser made of the pictures and the sound into
    // the page that --dump-dom prints.
    const std::string probe = R"(<script>
addEventListener('load', function () {
  var audio = document.querySelector('audio');
  function show() {
    var image = document.querySelector('#panel img');
    document.body.setAttribute('data-seen', 'image ' + image.naturalWidth + 'x' +
      image.naturalHeight + ', audio ' + audio.duration + ' s, ' +
      document.querySelectorAll('svg.plot').length + ' plots');
  }
  if (audio.readyState >= 1) show();
  else {
    audio.addEventListener('loadedmetadata', show);
    audio.addEventListener('error', function () { console.error('audio ' + audio.error.code); });
  }
});
</script></body>)";
    std::string html = readFile(report);
    // Takes the last closing tag, and the 7 characters of it are replaced by a probe that ends
    // with the same tag. The script therefore comes after all elements that it queries.
    html.replace(html.rfind("</body>"), 7, probe);
    const fs::path probed = scratchDir() / "probed.html";
    writeFile(probed, html);

    // Chromium refuses to start as root with its sandbox on, which is the usual situation in a
    // container.
    const std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
    // A profile folder of its own keeps the test apart from a user's running browser. The virtual
    // time budget lets the load and metadata events happen before the page is printed, and the
    // logging option sends console messages to the error stream.
    Outcome browser =
        runShell("chromium --headless --disable-gpu --no-first-run --disable-background-networking "
                 "--disable-component-update --disable-sync --enable-logging=stderr --v=0" +
                 sandbox + " --user-data-dir=" + quote((scratchDir() / "chromium").string()) +
                 " --virtual-time-budget=5000 --dump-dom " + quote("file://" + probed.string()));
    ASSERT_EQ(browser.status, 0) << browser.err;
    // The picture has its full size only if the browser could decode it, and the duration is known
    // only once the audio's header was read. The run of 0.5 s has to come back as 0.5.
    EXPECT_NE(browser.out.find("data-seen=\"image 240x760, audio 0.5 s, 3 plots\""),
              std::string::npos)
        << between(browser.out, "<body", ">");
    // Script errors in the page show up as console lines, and so does the message that the probe
    // writes when the audio can't be loaded.
    EXPECT_EQ(browser.err.find(":CONSOLE"), std::string::npos) << browser.err;
}

namespace {

/// Polls `ready` every 50 ms for up to `seconds`.
template <class Condition> bool within(double seconds, Condition ready) {
    // Twenty polls make a second, so 60 seconds are 1200 polls. The time spent in `ready` comes on
    // top, which makes the limit a lower bound for the wait.
    for (int i = 0; i < seconds * 20; i++) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look after the final sleep, so that a condition met during it still counts.
    return ready();
}

// The error text is dropped on purpose: callers poll while the picture may not exist yet or may be
// half written.
int pngWidth(const fs::path& path) {
    std::string error;
    return standin::readPng(path.string(), &error).width;
}

// Changes the first occurrence only. If the text is missing, the ASSERT leaves just this helper,
// with the file untouched, and the calling test goes on with a recorded failure.
void replaceInFile(const fs::path& path, const std::string& from, const std::string& to) {
    std::string text = readFile(path);
    ASSERT_NE(text.find(from), std::string::npos) << from;
    text.replace(text.find(from), from.size(), to);
    writeFile(path, text);
}

} // namespace

TEST(HeadlessRunner, WatchRunsAgainAfterEverySaveAndStopsOnCtrlC) {
    // The sanitizer build runs Csound several times slower.
    const double patience = 60;
    // The whole sequence is played twice. Only the second round passes --poll; the first leaves
    // the choice of method to the runner.
    for (const std::string mode : {"inotify", "poll"}) {
        SCOPED_TRACE(mode);
        // The host loads a plug-in only from a folder named after its slug.
        const fs::path folder = scratchDir() / ("watched-" + mode) / "runner-passthrough";
        // The recursive copy below does not overwrite files, so the target must not exist.
        fs::remove_all(folder);
        fs::create_directories(folder.parent_path());
        fs::copy(plugin("runner-passthrough"), folder, fs::copy_options::recursive);
        const fs::path instrument = folder / "runner-passthrough.csd";
        const fs::path png = scratchDir() / ("watched-" + mode + ".png");
        const fs::path output = scratchDir() / ("watched-" + mode + ".txt");
        // The first wait looks for a picture of the unedited width; an older file could end it too
        // early.
        fs::remove(png);

        // Built before the fork, so the child only has to collect pointers to these strings.
        std::vector<std::string> arguments = {RACK_HEADLESS, "watch", folder.string(), "--seconds",
                                              "0.05",        "--png", png.string()};
        if (mode == "poll")
            arguments.push_back("--poll");
        // Started with fork and not through runShell, because the runner has to keep going while
        // the test edits the file, and its process id is needed to send the signal.
        const pid_t watcher = fork();
        ASSERT_GE(watcher, 0);
        if (watcher == 0) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Both streams share one open file and thus one position, so neither overwrites the
            // other's text and the lines keep their order.
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            std::vector<char*> argv;
            // The pointers refer to the strings in `arguments`, which must not change before
            // execv. The list has to end with a null pointer.
            for (std::string& argument : arguments)
                argv.push_back(&argument[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit ends the child at once, without the exit
            // handlers and unwritten buffers it inherited from the test process. 127 is the
            // shell's status for a command not found.
            _exit(127);
        }

        // The first run draws 120 units at 2 pixels each.
        EXPECT_TRUE(within(patience, [&] { return pngWidth(png) == 240; })) << readFile(output);
        replaceInFile(instrument, "form size(120)", "form size(150)");
        // The form is now 150 units wide. A picture 300 pixels wide proves that the save was seen
        // and the instrument was run again.
        EXPECT_TRUE(within(patience, [&] { return pngWidth(png) == 300; })) << readFile(output);
        // A second string behind the channel name breaks the syntax on purpose. The watcher has to
        // print the error and stay alive, since the signal below expects it to be running.
        replaceInFile(instrument, "kGain chnget \"gain\"", "kGain chnget \"gain\" \"gain\"");
        EXPECT_TRUE(within(patience, [&] {
            // Here the error names the watched copy, which is the file that was just edited.
            return readFile(output).find(instrument.string() + ":14: error: syntax error") !=
                   std::string::npos;
        })) << readFile(output);

        // The same signal that Ctrl+C sends in a terminal.
        kill(watcher, SIGINT);
        // With -1, WIFEXITED is false. A watcher that does not stop in time leaves this value, so
        // it is killed below and the test fails.
        int status = -1;
        EXPECT_TRUE(
            within(patience, [&] { return waitpid(watcher, &status, WNOHANG) == watcher; }));
        if (!WIFEXITED(status))
            kill(watcher, SIGKILL);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::string shown = readFile(output);
        EXPECT_NE(shown.find("Watching " + instrument.string() + " for saves; Ctrl+C stops."),
                  std::string::npos)
            << shown;
        EXPECT_NE(shown.find("Saw a save of " + instrument.string()), std::string::npos) << shown;
        // Edits to a packaged copy are lost at the next packaging: the screen says whose copy.
        EXPECT_NE(shown.find("It is a copy of " + std::string(VELLORA_FIXTURES_DIR) +
                             "/runner-passthrough.csd, which the next scripts/package.sh"),
                  std::string::npos)
            << shown;
        // The expected ending is 19 characters long. Taking the smaller of 19 and the size keeps
        // the subtraction from going below zero when the output is shorter.
        EXPECT_EQ(shown.substr(shown.size() - std::min<size_t>(shown.size(), 19)),
                  "\nStopped watching.\n");
    }
}
