// The example instruments of examples/, each played by the runner through the player with the
// inputs and parameters that its "; Try:" comment names, as a user following the comment would.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The process id in the path keeps test processes that run side by side out of each other's files.
// The path is computed on the first call only, and runShell creates the folder itself.
fs::path scratchDir() {
    static const fs::path dir = fs::path(VELLORA_BINARY_DIR) / "examples-tests" /
                                std::to_string(static_cast<long>(getpid()));
    return dir;
}

// googletest calls TearDown once, after the last test. The error_code overload of remove_all
// reports trouble without throwing, so a folder that was never made or can't be removed fails no
// test.
class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(scratchDir(), ignored);
    }
};
// The registration runs during static initialisation, ahead of main. googletest owns the
// environment and deletes it, so nothing here may.
const auto* const cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

// Inside single quotes the shell expands nothing. A quote in the text closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Both streams go to files named after `name`, so a later command with the same name overwrites
// them. The Outcome holds their text by then.
Outcome runShell(const std::string& command, const std::string& name) {
    fs::create_directories(scratchDir());
    const fs::path out = scratchDir() / (name + ".out");
    const fs::path err = scratchDir() / (name + ".err");
    int status = std::system((command + " >" + quote(out) + " 2>" + quote(err)).c_str());
    // A shell that did not exit normally gives -1, which no exit code from 0 to 255 can equal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

Outcome runner(const std::vector<std::string>& arguments, const std::string& name) {
    std::string command = quote(RACK_HEADLESS);
    for (const std::string& argument : arguments)
        command += " " + quote(argument);
    return runShell(command, name);
}

const fs::path examplesDir = fs::path(VELLORA_SOURCE_DIR) / "examples";

/// The player's plug-in folder, packaged once per test process.
std::string player() {
    static const std::string folder = [] {
        const fs::path plugins = scratchDir() / "plugins";
        Outcome made = runShell("BUILD_DIR=" + quote(VELLORA_BINARY_DIR) + " " +
                                    quote(std::string(VELLORA_SOURCE_DIR) + "/scripts/package.sh") +
                                    " --player " + quote(plugins.string()),
                                "package-player");
        // An ASSERT can't be used in a lambda that returns a value. The path is kept even after a
        // failure, so the test that came first reports the packaging error.
        EXPECT_EQ(made.status, 0) << made.err;
        return (plugins / "VelloraPlayer").string();
    }();
    return folder;
}

/// The runner's arguments on the file's "; Try:" line, split at blanks.
std::vector<std::string> tryArguments(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    // The search ends at the first line that does not begin with "; ", so a "; Try:" further down
    // in the orchestra is not found.
    while (std::getline(in, line) && line.rfind("; ", 0) == 0) {
        if (line.rfind("; Try:", 0) != 0)
            continue;
        // Six characters, "; Try:", are cut off. Quotes have no meaning to the split, so an
        // argument on that line can't contain a blank.
        std::istringstream words(line.substr(6));
        std::vector<std::string> arguments;
        for (std::string word; words >> word;)
            arguments.push_back(word);
        return arguments;
    }
    return {};
}

std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(examplesDir))
        if (entry.path().extension() == ".csd")
            names.push_back(entry.path().stem().string());
    // The directory iterator gives no fixed order; sorting keeps the order of the tests the same
    // everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

// The parameter is an example's file name without its extension.
class Example : public ::testing::TestWithParam<std::string> {};

TEST_P(Example, PlaysAtRacksLevelsAndInspectsWithoutWarnings) {
    const fs::path file = examplesDir / (GetParam() + ".csd");
    const std::vector<std::string> tried = tryArguments(file);
    ASSERT_FALSE(tried.empty()) << file << " has no \"; Try:\" line in its leading comment";

    Outcome inspected = runner({"inspect", player(), "--instrument", file.string()}, GetParam());
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_NE(inspected.out.find("No warnings."), std::string::npos) << inspected.out;

    const fs::path wav = scratchDir() / (GetParam() + ".wav");
    std::vector<std::string> arguments = {"run",       player(), "--instrument", file.string(),
                                          "--seconds", "2",      "--wav",        wav.string()};
    arguments.insert(arguments.end(), tried.begin(), tried.end());
    Outcome run = runner(arguments, GetParam());
    // The checks below read the WAV file that this run writes, so a failed run has to end the test
    // here.
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("Csound    running"), std::string::npos) << run.out;

    SF_INFO info = {};
    SNDFILE* sound = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    // The samples of a frame lie side by side, one per channel: 96000 stereo frames need room for
    // 192000 floats.
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(sound, samples.data(), info.frames);
    sf_close(sound);

    // Rack's modules keep within ±10 V; the loudest channel must be clearly audible.
    float loudest = 0;
    for (float sample : samples) {
        // This has to come before the maximum: std::max(loudest, NaN) returns loudest, so a NaN
        // would go unnoticed.
        ASSERT_TRUE(std::isfinite(sample));
        loudest = std::max(loudest, std::fabs(sample));
    }
    EXPECT_LE(loudest, 10.0f) << run.out;
    EXPECT_GE(loudest, 0.5f) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, ::testing::ValuesIn(exampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // The file name becomes part of the test's name, where googletest
                             // accepts only letters, digits and underscores; an example's file
                             // must be named accordingly.
                             return info.param;
                         });

TEST(Examples, LibraryHoldsTenInstruments) {
    // With an empty folder the suite above would have nothing to play, so a lower limit on the
    // count is checked separately.
    EXPECT_GE(exampleNames().size(), 10u);
}

TEST(Examples, OneBecomesAPluginFolderWithItsPicture) {
    const fs::path plugins = scratchDir() / "packaged";
    Outcome made =
        runShell("BUILD_DIR=" + quote(VELLORA_BINARY_DIR) + " " +
                     quote(std::string(VELLORA_SOURCE_DIR) + "/scripts/package.sh") + " " +
                     quote((examplesDir / "Looper.csd").string()) + " " + quote(plugins.string()),
                 "package-looper");
    ASSERT_EQ(made.status, 0) << made.err;
    // The packaged folder carries the instrument's name, and the picture has to be copied along
    // with it for the inspection below to give no warnings.
    EXPECT_TRUE(fs::exists(plugins / "Looper" / "res" / "Reels.svg"));
    Outcome inspected = runner({"inspect", (plugins / "Looper").string()}, "inspect-looper");
    EXPECT_NE(inspected.out.find("No warnings."), std::string::npos) << inspected.out;
}

} // namespace
