// scripts/package.sh on a tiny instrument: the folder it makes, its manifest, its refusals, and
// the licence of the Csound that a plugin.so carries.
// plugin.so comes from a build folder of the test's own, so the script is tried on its own.
#include <Shell.hpp>

#include <csound/version.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using support::readFile;

// Runs the packaging script as a child process through the shell and compares its exit status, its
// error output and the files it leaves with what is expected. The fixture makes a fresh root
// folder with a fake build/plugin.so before a test, and package() builds one quoted command line
// from arguments and environment and returns a Result. Instruments are the shared fixture file
// itself or altered copies from instrumentAt(). The error file and the default build folder lie
// under root, so package() depends on SetUp having run.
std::string quoted(const std::string& text) {
    return support::quote(text);
}

// What one run of the script gave. The status is its exit code, or -1 if it did not exit by
// itself. package() fills the struct by position, so the order of the fields matters.
struct Result {
    int status;
    std::string errors;
};

class PackagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep test processes that run side by side out of each
        // other's folders.
        root = fs::path(::testing::TempDir()) /
               ("vellora-package-" + std::to_string(getpid()) + "-" + info->name());
        // A run that was killed never reached TearDown, and a later process can get the same id,
        // so leftovers are cleared first.
        fs::remove_all(root);
        fs::create_directories(root / "build");
        // The stream is a temporary: it closes at the end of the statement, so the text is on disk
        // before the script copies it.
        std::ofstream(root / "build" / "plugin.so") << "stand-in plug-in";
    }

    // GoogleTest calls this after a failed ASSERT in the test body as well, so root does not
    // outlive a failing test.
    void TearDown() override { fs::remove_all(root); }

    // Runs the script with `arguments` (each quoted), BUILD_DIR = `build` and RACK_DIR = `rack`.
    Result package(const std::vector<std::string>& arguments, const fs::path& build,
                   const std::string& rack = "") {
        // The assignments stand before the command and so hold for this one process. RACK_DIR is
        // written whatever `rack` holds, which keeps a value from the tester's own environment out
        // of the run.
        std::string command = "BUILD_DIR=" + quoted(build.string()) + " RACK_DIR=" + quoted(rack) +
                              " " + quoted(VELLORA_SOURCE_DIR "/scripts/package.sh");
        for (const std::string& argument : arguments) {
            command += " " + quoted(argument);
        }
        // Each call overwrites the same file, so a Result holds the messages of its own run.
        // Standard output is dropped and not checked.
        fs::path errors = root / "stderr.txt";
        command += " >/dev/null 2>" + quoted(errors.string());
        int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code: on Linux an exit with 1 comes back
        // as 256, and WEXITSTATUS turns it into 1. After a death by signal there is no exit code,
        // and -1 matches none of the statuses expected here.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errors)};
    }

    // A default argument cannot name the member root, so this overload supplies the usual build
    // folder.
    Result package(const std::vector<std::string>& arguments) {
        return package(arguments, root / "build");
    }

    // A copy of the fixture instrument at `path`, naming `image` (if given) in its image line.
    fs::path instrumentAt(const fs::path& path, const std::string& image = "") {
        std::string text = readFile(fixture);
        if (!image.empty()) {
            // The fixture must contain this name: if find() gave npos, replace() would throw
            // std::out_of_range. Just the first occurrence is changed.
            std::string original = "package-art/logo.svg";
            text.replace(text.find(original), original.size(), image);
        }
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }

    // Lies outside root and is shared by the tests, so it is read or copied, never written.
    const fs::path fixture = VELLORA_FIXTURES_DIR "/package-echo.csd";
    // Empty until SetUp sets it. TearDown deletes everything below it.
    fs::path root;
};

TEST_F(PackagingTest, FolderHoldsPluginInstrumentArtAndManifest) {
    fs::path out = root / "plugins";
    fs::path folder = out / "package-echo";
    fs::create_directories(folder);
    // The output folder exists already and has a manifest, so the script accepts it as an earlier
    // package. The folder `occupied` in the next test has none and is refused.
    std::ofstream(folder / "plugin.json") << "{}";
    std::ofstream(folder / "stale.txt") << "from an earlier packaging";

    Result result = package({fixture.string(), out.string()});
    ASSERT_EQ(result.status, 0) << result.errors;
    // A successful run prints nothing on standard error, so a new warning in the script would fail
    // here.
    EXPECT_EQ(result.errors, "");

    const fs::path source = VELLORA_SOURCE_DIR;
    const fs::path fixtures = VELLORA_FIXTURES_DIR;
    // Pairs a path inside the package with the file it must equal byte for byte.
    const struct {
        const char* inFolder;
        fs::path original;
    } files[] = {
        {"plugin.so", root / "build" / "plugin.so"},
        {"package-echo.csd", fixtures / "package-echo.csd"},
        {"res/VelloraRack.svg", source / "res" / "VelloraRack.svg"},
        {"res/Port.svg", source / "res" / "Port.svg"},
        {"res/Screw.svg", source / "res" / "Screw.svg"},
        {"res/Vera-Bold.ttf", "/usr/share/fonts/truetype/ttf-bitstream-vera/VeraBd.ttf"},
        {"package-art/logo.svg", fixtures / "package-art" / "logo.svg"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.inFolder);
        // An ASSERT, so that a missing file ends the test here, with its name in the trace, before
        // anything is read from it.
        ASSERT_TRUE(fs::is_regular_file(folder / file.inFolder));
        EXPECT_EQ(readFile(folder / file.inFolder), readFile(file.original));
    }
    EXPECT_FALSE(fs::exists(folder / "stale.txt")) << "an earlier packaging is replaced whole";
    EXPECT_FALSE(fs::exists(folder / "package-art" / "commented-out.svg"));
    EXPECT_FALSE(fs::exists(folder / "package-art" / "after-the-section.svg"));

    nlohmann::json manifest = nlohmann::json::parse(readFile(folder / "plugin.json"));
    nlohmann::json repository = nlohmann::json::parse(readFile(source / "plugin.json"));
    EXPECT_EQ(manifest["slug"], "package-echo");
    EXPECT_EQ(manifest["name"], "package-echo");
    EXPECT_EQ(manifest["version"], "1.0.0");
    // Compared with the repository's own manifest, so a new licence there needs no edit here. The
    // version above is a fixed text.
    EXPECT_EQ(manifest["license"], repository["license"]);
    // Must come before the uses of modules[0]: operator[] on a non-const json array adds a null
    // element for a missing index instead of failing.
    ASSERT_EQ(manifest["modules"].size(), 1u) << manifest.dump();
    EXPECT_EQ(manifest["modules"][0]["slug"], "package-echo")
        << "the model is named after the folder";
    EXPECT_EQ(manifest["modules"][0]["name"], "package-echo");
}

TEST_F(PackagingTest, RefusesBadInstrumentsWithOneClearMessage) {
    const fs::path out = root / "plugins";
    // Made before the script runs and without a plugin.json, so it counts as somebody's own
    // folder.
    fs::create_directories(out / "occupied");
    std::ofstream(out / "occupied" / "notes.txt") << "someone's files";
    // The table's initialisers call instrumentAt(), so the instruments are on disk before the
    // first run. Missing.csd is a bare path and is never written.
    const struct {
        const char* name;
        fs::path instrument;
        fs::path output;
        std::string message;
    } cases[] = {
        {"missing file", root / "Missing.csd", out,
         "package.sh: " + (root / "Missing.csd").string() + ": no such file\n"},
        {"not a .csd", instrumentAt(root / "Echo.orc"), out,
         "package.sh: " + (root / "Echo.orc").string() + ": an instrument file must end in .csd\n"},
        {"blank in the slug", instrumentAt(root / "My Echo.csd"), out,
         "package.sh: " + (root / "My Echo.csd").string() +
             ": 'My Echo' is not a valid slug (use letters, digits, '-' and '_' only)\n"},
        {"dot in the slug", instrumentAt(root / "echo.v2.csd"), out,
         "package.sh: " + (root / "echo.v2.csd").string() +
             ": 'echo.v2' is not a valid slug (use letters, digits, '-' and '_' only)\n"},
        {"missing image", instrumentAt(root / "Echo1.csd", "art/none.svg"), out,
         "package.sh: " + (root / "Echo1.csd").string() +
             ": image file 'art/none.svg' not found beside the instrument or in the folder "
             "above\n"},
        {"image outside the folder", instrumentAt(root / "Echo2.csd", "../logo.svg"), out,
         "package.sh: " + (root / "Echo2.csd").string() +
             ": image file '../logo.svg' must be a path inside the plug-in folder\n"},
        {"absolute image path", instrumentAt(root / "Echo3.csd", "/tmp/logo.svg"), out,
         "package.sh: " + (root / "Echo3.csd").string() +
             ": image file '/tmp/logo.svg' must be a path inside the plug-in folder\n"},
        {"folder in the way", instrumentAt(root / "occupied.csd", "package-art/logo.svg"), out,
         "package.sh: " + (out / "occupied").string() +
             " exists and is not a plug-in folder: remove it or choose another output-dir\n"},
    };
    // The copies lie directly in root and their image line names package-art/logo.svg. With the
    // image beside them, the `occupied` case is left with the folder as its one mistake.
    fs::create_directories(root / "package-art");
    fs::copy_file(fs::path(VELLORA_FIXTURES_DIR) / "package-art" / "logo.svg",
                  root / "package-art" / "logo.svg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result result = package({c.instrument.string(), c.output.string()});
        EXPECT_EQ(result.status, 1);
        // The whole error text is compared, so a second message or a stray line from a tool fails
        // the case too.
        EXPECT_EQ(result.errors, c.message);
    }
    // Checked after the loop: the refusal must leave the files already in the folder alone.
    EXPECT_TRUE(fs::exists(out / "occupied" / "notes.txt"));
}

TEST_F(PackagingTest, RefusesWithoutABuiltPlugin) {
    // This folder is never created, so the script meets a missing build folder here, not just a
    // missing plugin.so.
    fs::path build = root / "empty-build";
    Result result = package({fixture.string(), (root / "plugins").string()}, build);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors,
              "package.sh: " + build.string() +
                  "/plugin.so is not built: run scripts/setup.sh (or set BUILD_DIR)\n");
    // A refusal must come before the output folder is made.
    EXPECT_FALSE(fs::exists(root / "plugins"));
}

TEST_F(PackagingTest, RackFolderNeedsTheMatchingSdk) {
    // Each fake SDK is a single empty header, since its path is what tells the versions apart:
    // include/window.hpp for v1, include/window/Window.hpp for Rack 2.
    const fs::path v1Sdk = root / "v1-sdk";
    fs::create_directories(v1Sdk / "include");
    std::ofstream(v1Sdk / "include" / "window.hpp") << "";
    const fs::path rack2Sdk = root / "rack2-sdk";
    fs::create_directories(rack2Sdk / "include" / "window");
    std::ofstream(rack2Sdk / "include" / "window" / "Window.hpp") << "";
    // v1Sdk appears twice. With --rack 2 it fails for want of Window.hpp; with --rack 1 it gets
    // past the version check and fails for want of plugin.mk. Giving it a plugin.mk would break
    // the last case.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string rack;
        std::string message;
    } cases[] = {
        {"Rack 2, no RACK_DIR",
         {"--rack", "2", fixture.string()},
         "",
         "package.sh: --rack 2 needs RACK_DIR: the folder of a Rack 2 SDK\n"},
        {"Rack 2, a Rack v1 SDK",
         {"--rack", "2", fixture.string()},
         v1Sdk.string(),
         "package.sh: " + v1Sdk.string() +
             " is not a Rack 2 SDK (it has no include/window/Window.hpp)\n"},
        {"Rack 1, no RACK_DIR",
         {"--rack", "1", fixture.string()},
         "",
         "package.sh: --rack 1 needs RACK_DIR: the folder of a Rack 1 SDK\n"},
        {"Rack 1, a Rack 2 SDK",
         {"--rack", "1", fixture.string()},
         rack2Sdk.string(),
         "package.sh: " + rack2Sdk.string() + " is a Rack 2 SDK, not a v1 one\n"},
        {"Rack 1, a folder without plugin.mk",
         {"--rack", "1", fixture.string()},
         v1Sdk.string(),
         "package.sh: " + v1Sdk.string() + " is not a Rack SDK (it has no plugin.mk)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result result = package(c.arguments, root / "build", c.rack);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors, c.message);
    }
    // An unknown version is a usage error with status 2, apart from the status 1 of the refusals
    // above.
    Result other = package({"--rack", "3", fixture.string()});
    EXPECT_EQ(other.status, 2);
    // rfind() with position 0 tests for a prefix, so the rest of the usage text may change freely.
    EXPECT_EQ(other.errors.rfind("Usage: scripts/package.sh [--rack 1|2]", 0), 0u) << other.errors;
    EXPECT_FALSE(fs::exists(root / "plugins"));
}

/// A small shared object of Debian's Csound that stands in for a plugin.so: it links no Csound.
std::string aSystemOpcodeLibrary() {
    // With a CS_VERSION of 6 the folder is plugins64-6.0. The path is that of Debian on x86-64, so
    // the test needs Csound's opcode libraries installed there.
    return "/usr/lib/x86_64-linux-gnu/csound/plugins64-" + std::to_string(CS_VERSION) +
           ".0/liburandom.so";
}

// A plugin.so with Csound linked in (the Makefile's) takes Csound's licence along in res/; one
// linked to a shared Csound (the CMake build's) does not. Neither package has a lib/ folder.
TEST_F(PackagingTest, PluginCarryingCsoundTakesItsLicence) {
    // A null `needed` leaves the library as it is. The case names also become folder names, and
    // their blanks and apostrophe put the quoting of BUILD_DIR to the test.
    const struct {
        const char* name;
        const char* needed;
        bool carries;
    } cases[] = {
        {"built with the Makefile", nullptr, true},
        {"linked to the system's Csound", "libcsound64.so.6.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path build = root / c.name;
        fs::create_directories(build);
        // Replaces the plain text used by the other tests, as patchelf works on real ELF files
        // only.
        fs::copy_file(aSystemOpcodeLibrary(), build / "plugin.so");
        if (c.needed) {
            // Adds the name to the library's list of needed libraries without loading anything.
            // patchelf must be on the PATH, or the ASSERT fails.
            ASSERT_EQ(std::system((std::string("patchelf --add-needed ") + c.needed + " " +
                                   quoted((build / "plugin.so").string()))
                                      .c_str()),
                      0);
        }
        // One output folder per case, so a licence from the first case cannot be found in the
        // second.
        const fs::path out = root / (std::string(c.name) + "-plugins");
        Result result = package({fixture.string(), out.string()}, build);
        ASSERT_EQ(result.status, 0) << result.errors;
        const fs::path folder = out / "package-echo";
        EXPECT_FALSE(fs::exists(folder / "lib"));
        EXPECT_EQ(readFile(folder / "plugin.so"), readFile(build / "plugin.so"));
        const fs::path licence = folder / "res" / "LICENSE-Csound.txt";
        // Settles both directions at once: present when Csound is carried, absent when it is not.
        // The text is read only after this holds.
        ASSERT_EQ(fs::exists(licence), c.carries);
        if (c.carries) {
            // The licence file must hold the LGPL's title, the name of Csound's source archive and
            // the version of libsndfile. Both versions are spelled out, so a change of either
            // needs an edit here.
            const std::string text = readFile(licence);
            EXPECT_NE(text.find("GNU LESSER GENERAL PUBLIC LICENSE"), std::string::npos);
            EXPECT_NE(text.find("csound_6.18.1+dfsg.orig.tar.xz"), std::string::npos);
            EXPECT_NE(text.find("libsndfile 1.2.0"), std::string::npos);
        }
    }
}

} // namespace
