// Hostile patches and files, each given to rack-headless in a child process that has a wall-clock
// limit and a memory limit (RLIMIT_AS; under AddressSanitizer, which needs a huge address space,
// its own RSS and allocation limits). A case that blocks, runs away or grows without bound is
// stopped and fails; one that finishes must say what the limits left out.
#include <Shell.hpp>

#include <gtest/gtest.h>
#include <jansson.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Decides the two limits below and also how runLimited enforces memory: through ASAN_OPTIONS when
// true, through RLIMIT_AS when false.
const bool underAddressSanitizer = true;
#else
const bool underAddressSanitizer = false;
#endif

/// Far above what a bounded case takes, far below for ever.
const int WALL_SECONDS = underAddressSanitizer ? 60 : 30;
/// rack-headless with Csound and the Demo peaks at about 175 MiB of address space.
const long MEMORY_MIB = underAddressSanitizer ? 1536 : 640;

using support::readFile;

// The full size is reserved up front because some results are large: the ten characters of " L1,1
// L2,2" taken 1200000 times make 12000000 bytes, built without a single reallocation.
std::string repeated(const std::string& text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

/// A JSON string literal of `text`.
std::string quoted(const std::string& text) {
    // `text` must be valid UTF-8, since jansson makes no string from anything else.
    // JSON_ENCODE_ANY is needed because json_dumps otherwise accepts only an object or array at
    // the top. The dumped buffer belongs to the caller and is freed apart from the json_t.
    json_t* string = json_stringn(text.data(), text.size());
    char* dumped = json_dumps(string, JSON_ENCODE_ANY);
    std::string result(dumped);
    std::free(dumped);
    json_decref(string);
    return result;
}

// Follows the widget lines in the instrument files, so what comes before it has to end with a
// newline. It copies channel "in" to "out" and holds no widget itself.
const char* const ORCHESTRA = "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
                              "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\n"
                              "instr 1\nchnset chnget:a(\"in\"), \"out\"\nendin\n</CsInstruments>\n"
                              "<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";

// The defaults stand for a run that gave no result: runLimited returns them as they are when it
// cannot make its pipe, and a caller that asserts `finished` then fails.
struct Outcome {
    /// False when the child had to be stopped at the wall-clock limit.
    bool finished = false;
    // The exit code, or 128 plus the signal number when a signal ended the child, so an abort
    // (signal 6) reads 134. It stays -1 for a child stopped at the wall-clock limit.
    int status = -1;
    std::string output;
};

/// Folders and files shared by every case: the two plug-ins, and the hostile files.
class HostileFiles : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The order matters: the plug-ins and hostile
    // files must be in place before a case names them, and the growing file comes last because its
    // writer keeps running beside the tests.
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's
        // folders. Ids are reused, so leftovers are removed first: mkfifo and create_symlink fail
        // on a name that exists.
        root = fs::path(VELLORA_BINARY_DIR) / "hostile-files" / std::to_string(getpid());
        fs::remove_all(root);
        files = root / "files";
        fs::create_directories(files / "a directory");
        const std::string package = std::string(VELLORA_SOURCE_DIR) + "/scripts/package.sh";
        // Ends with an opening quote that is closed after the script's path, so the script must be
        // appended directly. The result reads BUILD_DIR='...' '.../package.sh' and so on; the
        // quotes keep paths with blanks whole.
        const std::string build = "BUILD_DIR='" + std::string(VELLORA_BINARY_DIR) + "' '";
        ASSERT_EQ(0, std::system((build + package + "' '" + VELLORA_FIXTURES_DIR +
                                  "/runner-passthrough.csd' '" + (root / "plugins").string() +
                                  "' >/dev/null")
                                     .c_str()));
        ASSERT_EQ(0, std::system((build + package + "' --player '" + (root / "plugins").string() +
                                  "' >/dev/null")
                                     .c_str()));

        // Nothing here opens the fifo for writing, so a reader that opened it in the ordinary
        // blocking way would wait for ever.
        ASSERT_EQ(0, mkfifo((files / "fifo").c_str(), 0600));
        // The first argument is the target and the second the new link: loop points to loop2,
        // which does not exist yet, and the next line closes the circle.
        fs::create_symlink(files / "loop2", files / "loop");
        fs::create_symlink(files / "loop", files / "loop2");
        // 12000000 bytes of path, about 11.4 MiB, to pass the 4 MiB limit on a picture file. The
        // stream is a temporary, so the file is flushed and closed when the statement ends.
        std::ofstream(files / "huge.svg", std::ios::binary)
            << "<svg width=\"100\" height=\"100\"><path d=\"M0,0"
            << repeated(" L1,1 L2,2", 1200000) << "\"/></svg>";
        // Only about 750 kB, well under 4 MiB, so that the limit on numbers is the one met: 150000
        // steps of two numbers make 300000 against 60000.
        std::ofstream(files / "numbers.svg", std::ios::binary)
            << "<svg width=\"100\" height=\"100\"><path d=\"M0,0"
            << repeated(" l1 1", 150000) << "\"/></svg>";
        // One hundred nested groups against a limit of 64. The file is small and well formed, so
        // depth is the only limit it passes.
        std::ofstream(files / "deep.svg", std::ios::binary)
            << "<svg width=\"100\" height=\"100\">" << repeated("<g>", 100)
            << "<rect width=\"5\" height=\"5\"/>" << repeated("</g>", 100) << "</svg>";
        std::ofstream(files / "good.svg", std::ios::binary)
            << "<svg width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\"/></svg>";
        // A gibibyte that takes no room on disk.
        { std::ofstream(files / "big.csd"); }
        // resize_file does not create files, which is why the empty one is written and closed
        // first.
        fs::resize_file(files / "big.csd", 1ull << 30);
        // The three ranges are what SavedValuesAreClampedToTheirRanges relies on: "a" and "b" run
        // from 0 to 10, "c" from -1 to 1.
        std::ofstream(files / "knobs.csd", std::ios::binary)
            << "rslider bounds(10, 10, 50, 50), channel(\"a\"), range(0, 10, 2)\n"
               "rslider bounds(70, 10, 50, 50), channel(\"b\"), range(0, 10, 3)\n"
               "rslider bounds(10, 80, 50, 50), channel(\"c\"), range(-1, 1, 0)\n"
            << ORCHESTRA;

        // A file that grows for as long as the cases run.
        grower = fork();
        // The child leaves through _exit so that it neither runs the test program's exit handlers
        // nor flushes its copied buffers. It ends on a failed write or once the file passes 1 GiB,
        // which caps the disk space; otherwise TearDownTestSuite kills it.
        if (grower == 0) {
            int out = open((files / "growing").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            // 3000 elements of 21 bytes plus the opening tag make 63005 bytes a write. The svg
            // element is never closed, so the file is unfinished at whatever size it is read.
            const std::string block = "<svg>" + repeated("<path d=\"M0 0 L1 1\"/>", 3000);
            for (;;)
                if (write(out, block.data(), block.size()) < 0 || lseek(out, 0, SEEK_END) > (1 << 30))
                    _exit(0);
        }
        // Without this wait the first cases could run before the child has created the file, and
        // PictureGrowing would test a missing picture instead.
        while (!fs::exists(files / "growing"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    static void TearDownTestSuite() {
        // `grower` is -1 when setup stopped before the fork or the fork failed, and kill(-1) would
        // signal every process this user may signal. The waitpid reaps the child.
        if (grower > 0) {
            kill(grower, SIGKILL);
            waitpid(grower, NULL, 0);
        }
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not disturb the test results.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    static fs::path module() { return root / "plugins" / "runner-passthrough"; }
    static std::string panelPng() { return (root / "panel.png").string(); }
    static fs::path player() { return root / "plugins" / "VelloraPlayer"; }

    /// Gives the per-folder module `text` as its instrument file.
    static void instrument(const std::string& text) {
        // There is one instrument file for the module and each call overwrites it, so a case must
        // write its text right before its own run.
        std::ofstream(module() / "runner-passthrough.csd", std::ios::binary) << text;
    }

    /// Writes patch data for the player; its path.
    static std::string data(const std::string& json) {
        // One file serves all calls: the returned path holds this patch only until data() is
        // called again.
        const fs::path path = root / "data.json";
        std::ofstream(path, std::ios::binary) << json;
        return path.string();
    }

    /// rack-headless with `arguments`, its standard input a pipe that never carries anything,
    /// stopped after WALL_SECONDS; standard output and error together.
    static Outcome runLimited(const std::vector<std::string>& arguments) {
        const fs::path log = root / "output.txt";
        // The parent keeps the write end open until the child has ended. A read of standard input
        // therefore waits instead of meeting the end of the file, which gives the /dev/stdin
        // picture its point.
        int silent[2];
        if (pipe(silent) != 0)
            return Outcome();
        const auto start = std::chrono::steady_clock::now();
        pid_t child = fork();
        if (child == 0) {
            dup2(silent[0], 0);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            // Each run gets the same user folder under root, and it lasts until the suite is torn
            // down, so one run can find what an earlier one left there.
            setenv("VELLORA_USER_DIR", (root / "user").c_str(), 1);
            if (underAddressSanitizer) {
                const char* given = std::getenv("ASAN_OPTIONS");
                const std::string limit = std::to_string(MEMORY_MIB);
                // Options already given are kept and the limits follow after a colon:
                // "detect_leaks=0" becomes
                // "detect_leaks=0:hard_rss_limit_mb=1536:malloc_limit_mb=1536".
                setenv("ASAN_OPTIONS",
                       ((given ? std::string(given) + ":" : std::string()) + "hard_rss_limit_mb=" +
                        limit + ":malloc_limit_mb=" + limit)
                           .c_str(),
                       1);
            } else {
                // The shift turns MiB into bytes: 640 becomes 671088640. Setting the hard limit as
                // well keeps an ordinary process from raising it again, and since this runs after
                // the fork the test program itself stays unlimited.
                struct rlimit memory = {MEMORY_MIB << 20, MEMORY_MIB << 20};
                setrlimit(RLIMIT_AS, &memory);
            }
            // The pointers refer to the strings in `arguments`, which must stay unchanged up to
            // execv. execv finds the end of the list by the closing NULL.
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(RACK_HEADLESS));
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(NULL);
            execv(RACK_HEADLESS, argv.data());
            // Reached only when execv failed; the case then sees status 127.
            _exit(127);
        }
        close(silent[0]);
        Outcome outcome;
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs, so the loop can look at the
        // clock between sleeps of 5 ms.
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(WALL_SECONDS)) {
                // SIGKILL cannot be caught or ignored, so the blocking waitpid after it returns.
                // `finished` stays false, and the output written so far is still collected for the
                // failure message.
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                close(silent[1]);
                outcome.output = readFile(log);
                return outcome;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close(silent[1]);
        outcome.finished = true;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.output = readFile(log);
        return outcome;
    }

    /// What the player's dataToJson gave after a short run on the patch data `json`, as
    /// --save-data writes it; null when nothing was written.
    static json_t* savedAfterRun(const std::string& json, const std::vector<std::string>& more,
                                 Outcome* outcome) {
        const fs::path saved = root / "saved.json";
        // A file left by an earlier run would otherwise pass for the result of this one if the
        // child saved nothing.
        fs::remove(saved);
        std::vector<std::string> arguments = {"run",    player().string(), "--seconds",
                                              "0.05",   "--data",          data(json),
                                              "--save-data", saved.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        *outcome = runLimited(arguments);
        json_error_t error;
        // The caller owns the returned reference and must release it with json_decref. Null also
        // covers a file that is not valid JSON; `outcome` tells how the run itself went.
        return json_load_file(saved.c_str(), 0, &error);
    }

    // Static because googletest makes a new fixture object for each test, while the folder is
    // built once for the whole suite.
    static fs::path root;
    static fs::path files;
    static pid_t grower;
};

fs::path HostileFiles::root;
fs::path HostileFiles::files;
pid_t HostileFiles::grower = -1;

/// One hostile case: what to set up, the command, what its output must say.
struct HostileCase {
    const char* name;
    /// Sets up the files and returns the arguments after the program name.
    std::function<std::vector<std::string>()> arguments;
    /// Must occur in the output; empty: finishing within the limits is the point.
    std::string says;
    // The expected exit status. It is 0 throughout the table: hostile input is reported and
    // limited, not treated as a failure of the program.
    int status;
};

TEST_F(HostileFiles, EachCaseFinishesWithinItsLimitsAndSaysWhatWasLeftOut) {
    // Returns a function instead of writing the file at once. All module cases share one
    // instrument file, so writing while the table is built would leave only the last case's text
    // for every run.
    auto picture = [](const std::string& file) {
        return [file]() {
            instrument("image bounds(10, 10, 40, 40), file(\"" + file + "\")\n" + ORCHESTRA);
            return std::vector<std::string>{"panel", module().string(), "--png", panelPng(),
                                            "--zoom", "0.25", "--verbose"};
        };
    };
    auto modulePanel = [](const std::string& widgets) {
        return [widgets]() {
            instrument(widgets + ORCHESTRA);
            return std::vector<std::string>{"panel", module().string(), "--png", panelPng(),
                                            "--zoom", "0.25", "--verbose"};
        };
    };
    // Takes a function rather than a string, so that a large text is built only when its case runs
    // and is gone afterwards.
    auto moduleInspect = [](std::function<std::string()> widgets) {
        return [widgets]() {
            instrument(widgets() + ORCHESTRA);
            return std::vector<std::string>{"inspect", module().string()};
        };
    };
    auto playerPanel = [](std::function<std::string()> json) {
        return [json]() {
            return std::vector<std::string>{"panel", player().string(), "--data", data(json()),
                                            "--png", panelPng(), "--zoom", "0.25", "--verbose"};
        };
    };
    const std::string files = HostileFiles::files.string();
    // No such file is made: the patch carries the instrument's text itself. The path still
    // matters, because good.svg and fifo lie in its folder.
    const std::string patch = files + "/Patch.csd";
    const std::vector<HostileCase> cases = {
        {"PictureFifo", picture(files + "/fifo"), "is not a regular file", 0},
        {"PictureStdin", picture("/dev/stdin"), "is not a regular file", 0},
        {"PictureZero", picture("/dev/zero"), "is not a regular file", 0},
        {"PictureUrandom", picture("/dev/urandom"), "is not a regular file", 0},
        {"PictureDirectory", picture(files + "/a directory"), "is not a regular file", 0},
        {"PictureSymlinkLoop", picture(files + "/loop"), "", 0},
        {"PictureGrowing", picture(files + "/growing"), "", 0},
        {"PictureOneHugePath", picture(files + "/huge.svg"), "is larger than 4 MiB", 0},
        {"PictureTooManyNumbers", picture(files + "/numbers.svg"),
         "holds more than 60000 numbers", 0},
        {"PictureNestedTooDeep", picture(files + "/deep.svg"), "nests elements more than 64 deep",
         0},
        {"PictureKcore", picture("/proc/kcore"), "", 0},
        {"KnobAsWideAsAnInt",
         modulePanel("rslider bounds(10, 10, 2147483647, 60), channel(\"k\")\n"),
         "a rslider reaches beyond 30000 panel units: its bounds are clamped", 0},
        {"FormAsWideAsAnInt", modulePanel("form size(2147483647)\n"),
         "Panel of runner-passthrough, 30000 x 380 units", 0},
        {"TwoThousandPolyPorts",
         moduleInspect([] {
             // Voices are numbered by appending to the channel name, so the 32000 voices run into
             // one another: voice 11 of "p1" is "p111", which is also the name given to control
             // 111.
             std::string ports;
             for (int i = 0; i < 2000; ++i)
                 ports += "cvinput bounds(10, 10, 25, 25), channel(\"p" + std::to_string(i) +
                          "\"), poly(16)\n";
             return ports;
         }),
         "channel \"p111\" is voice 11 of the polyphonic cvinput \"p1\" and also the channel of "
         "a cvinput",
         0},
        {"HeaderLineOfAMebibyte",
         moduleInspect([] {
             // With the identifiers and the newline the line has 1048549 bytes, 27 short of a
             // mebibyte and far beyond the 4 KiB a line may have.
             return "label bounds(1, 1, 10, 10), text(\"" + std::string((1 << 20) - 64, 'x') +
                    "\")\n";
         }),
         "line 1 is longer than 4 KiB: it is left out", 0},
        {"HundredThousandControls",
         moduleInspect([] { return repeated("screw bounds(1, 1, 1, 1)\n", 100000); }),
         "more than 4096 controls: line 4097 and the lines after it are left out", 0},
        {"PatchTextOf64MiB", playerPanel([] {
             // The filler line has 14 bytes, so 4793490 copies come to 67108860 bytes, 4 short of
             // 64 MiB. In the JSON each newline takes two characters, which makes the data file
             // larger still.
             return "{\"path\": \"/nowhere/Big.csd\", \"text\": " +
                    quoted(repeated("; filler line\n", (64 << 20) / 14)) + "}";
         }),
         "", 0},
        {"PatchTextNamesAPictureOutsideItsFolder", playerPanel([patch] {
             // The absolute path leads out of the folder of Patch.csd while good.svg lies inside
             // it, so one instrument holds both kinds. Only the notice about the outside picture
             // is checked.
             return "{\"path\": " + quoted(patch) + ", \"text\": " +
                    quoted("image bounds(0, 0, 10, 10), file(\"/etc/passwd\")\n"
                           "image bounds(0, 20, 10, 10), file(\"good.svg\")\n" +
                           std::string(ORCHESTRA)) +
                    "}";
         }),
         "picture /etc/passwd lies outside the instrument's folder: a placeholder shows", 0},
        {"PatchTextNamesAFifoBesideIt", playerPanel([patch] {
             return "{\"path\": " + quoted(patch) + ", \"text\": " +
                    quoted("image bounds(0, 0, 10, 10), file(\"fifo\")\n" +
                           std::string(ORCHESTRA)) +
                    "}";
         }),
         "picture fifo is not a regular file", 0},
        {"PatchPathOfAGibibyte",
         playerPanel([files] { return "{\"path\": " + quoted(files + "/big.csd") + ", \"text\": \"x\"}"; }),
         "", 0},
    };
    for (const HostileCase& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        // Calling `arguments` writes the case's files, so it has to happen here, directly before
        // the run. An assertion that fails below ends the whole table, whereas a wrong status or
        // text lets the next cases run.
        Outcome outcome = runLimited(hostile.arguments());
        ASSERT_TRUE(outcome.finished) << "still running after " << WALL_SECONDS << " s:\n"
                                      << outcome.output.substr(0, 2000);
        EXPECT_EQ(hostile.status, outcome.status) << outcome.output.substr(0, 2000);
        // An empty `says` is found at position 0 of any output, so those cases pass here without a
        // condition.
        EXPECT_NE(std::string::npos, outcome.output.find(hostile.says))
            << outcome.output.substr(0, 2000);
    }
}

TEST_F(HostileFiles, APatchPathRunsAtOnceOnlyWhenChosenHereOrHoldingThePatchText) {
    const std::string files = HostileFiles::files.string();
    const std::string knobs = files + "/knobs.csd";
    struct Case {
        const char* name;
        std::string json;
        /// The "text" that the next save carries; null: none at all.
        const char* savedText;
    };
    // Must outlive `cases`, which holds a pointer into this string.
    const std::string knobsText = readFile(knobs);
    const Case cases[] = {
        {"Passwd", "{\"path\": \"/etc/passwd\"}", NULL},
        {"PasswdUpwards", "{\"path\": \"../../../../../../../../etc/passwd\"}", NULL},
        {"Environ", "{\"path\": \"/proc/self/environ\"}", NULL},
        {"FileWithAnotherText", "{\"path\": " + quoted(knobs) + ", \"text\": \"other\"}",
         "other"},
        {"FileHoldingThePatchText",
         "{\"path\": " + quoted(knobs) + ", \"text\": " + quoted(knobsText) + "}",
         knobsText.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        json_t* saved = savedAfterRun(c.json, {}, &outcome);
        ASSERT_TRUE(outcome.finished);
        ASSERT_TRUE(saved) << outcome.output;
        // A borrowed reference that goes with `saved`. It is null when the key is absent, which is
        // what the cases without a savedText expect.
        json_t* textJ = json_object_get(saved, "text");
        if (c.savedText)
            EXPECT_STREQ(c.savedText, json_string_value(textJ));
        else
            EXPECT_EQ(nullptr, textJ) << json_string_value(textJ);
        json_decref(saved);
    }

    // Chosen once (--instrument is the player's menu), the file runs from a patch's path alone.
    const std::string chosen = files + "/chosen.csd";
    // A copy under its own name, so that the choice made below concerns a path the cases above
    // have not used.
    fs::copy_file(knobs, chosen, fs::copy_options::overwrite_existing);
    Outcome outcome;
    // The same patch is run before and after the choice; the first run shows that the path alone
    // gives no text, so the later difference comes from the run with --instrument.
    json_t* before = savedAfterRun("{\"path\": " + quoted(chosen) + "}", {}, &outcome);
    ASSERT_TRUE(before);
    EXPECT_EQ(nullptr, json_object_get(before, "text"));
    json_decref(before);
    // Only the effect of the run counts, so its result is released at once; json_decref accepts
    // null. Each run is a process of its own, hence the choice must outlast this one.
    json_decref(savedAfterRun("{}", {"--instrument", chosen}, &outcome));
    json_t* after = savedAfterRun("{\"path\": " + quoted(chosen) + "}", {}, &outcome);
    ASSERT_TRUE(after) << outcome.output;
    EXPECT_STREQ(knobsText.c_str(), json_string_value(json_object_get(after, "text")));
    json_decref(after);
}

// The saved numbers lie far outside the ranges in knobs.csd and must come back at the nearest end:
// 1e300 as 10, -1e300 as 0 and 9.2e18 as 1.
TEST_F(HostileFiles, SavedValuesAreClampedToTheirRanges) {
    Outcome outcome;
    json_t* saved = savedAfterRun(
        "{\"values\": {\"a\": 1e300, \"b\": -1e300, \"c\": 9.2e18}}",
        {"--instrument", HostileFiles::files.string() + "/knobs.csd"}, &outcome);
    ASSERT_TRUE(saved) << outcome.output;
    json_t* values = json_object_get(saved, "values");
    EXPECT_DOUBLE_EQ(10.0, json_number_value(json_object_get(values, "a")));
    EXPECT_DOUBLE_EQ(0.0, json_number_value(json_object_get(values, "b")));
    EXPECT_DOUBLE_EQ(1.0, json_number_value(json_object_get(values, "c")));
    json_decref(saved);
}

} // namespace
