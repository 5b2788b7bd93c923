#include "Watch.hpp"

#include "Errors.hpp"
#include "FileWatcher.hpp"
#include "Inspect.hpp"
#include "PackagedSource.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace headless {

namespace {

/// Quiet time after a save before the run starts, so that an editor's several writes, or a few
/// files saved together, make one run.
constexpr int settleMilliseconds = 200;
/// Longest wait for saves to settle, so that a file written without pause still gets its run.
constexpr int longestSettleMilliseconds = 2000;

int stopPipe[2] = {-1, -1};

void requestStop(int) {
    const char byte = 1;
    // Nothing else is safe in a signal handler; a full pipe already holds a request.
    ssize_t ignored = write(stopPipe[1], &byte, 1);
    (void)ignored;
}

bool stopRequested() {
    pollfd fd = {stopPipe[0], POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
}

struct RunOutcome {
    std::string output;
    /// "" when the run finished by itself; else why it did not.
    std::string interruption;
    int status = 0;
    double seconds = 0;
    bool stopped = false;
};

std::string selfPath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        throw RunError(std::string("cannot find the program to run: ") + std::strerror(errno));
    return std::string(path, static_cast<size_t>(length));
}

/// One run in a child process of its own, so that a Csound that hangs or crashes cannot take
/// the watcher with it.
RunOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                    double limitSeconds) {
    RunOutcome outcome;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        throw RunError(std::string("cannot start a run: ") + std::strerror(errno));
    std::vector<char*> argv;
    std::string name = "rack-headless", run = "run";
    argv.push_back(&name[0]);
    argv.push_back(&run[0]);
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        throw RunError(std::string("cannot start a run: ") + std::strerror(errno));
    if (child == 0) {
        // Its own process group: Ctrl+C reaches the watcher, which ends the run itself.
        setpgid(0, 0);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    setpgid(child, child);
    close(output[1]);

    const auto deadline = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(limitSeconds));
    char buffer[8192];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            char limit[64];
            std::snprintf(limit, sizeof limit, "%g", limitSeconds);
            outcome.interruption = std::string("the run took longer than ") + limit +
                                   " s (its --seconds and a margin) and was stopped";
            break;
        }
        pollfd fds[2] = {{output[0], POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            outcome.stopped = true;
            break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t got = read(output[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            outcome.output.append(buffer, static_cast<size_t>(got));
        }
    }
    close(output[0]);
    if (!outcome.interruption.empty() || outcome.stopped)
        kill(-child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status) && outcome.interruption.empty() && !outcome.stopped) {
        outcome.interruption = std::string("the run crashed: ") + strsignal(WTERMSIG(status));
        outcome.status = 1;
    }
    return outcome;
}

/// The instrument and the pictures its image lines name, as they stand now.
std::vector<std::string> watchedFiles(const std::string& instrument) {
    std::vector<std::string> files = {instrument};
    const std::string folder = instrument.substr(0, instrument.rfind('/') + 1);
    try {
        for (const InspectedControl& row : inspectInstrument(instrument).controls)
            if (row.control.type == "image" && !row.control.file.empty())
                files.push_back(folder + row.control.file);
    } catch (const RunError&) {
        // An unreadable instrument is still watched, for the save that mends it.
    }
    return files;
}

std::string clock() {
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&now));
    return text;
}

void showScreen(bool terminal, const RunOutcome& run, const std::vector<std::string>& files) {
    std::string screen = terminal ? "\x1b[H\x1b[2J" : "\n";
    screen += run.output;
    if (!run.output.empty() && run.output.back() != '\n')
        screen += "\n";
    if (!run.interruption.empty())
        screen += "rack-headless: " + run.interruption + "\n";
    char took[64];
    std::snprintf(took, sizeof took, "%.1f", run.seconds);
    screen += "\nRun at " + clock() + " took " + took + " s" +
              (run.status == 0 ? "" : ", exit status " + std::to_string(run.status)) + ".\n";
    screen += "Watching " + files[0];
    if (files.size() > 1)
        screen += " and " + std::to_string(files.size() - 1) +
                  (files.size() == 2 ? " picture" : " pictures");
    screen += " for saves; Ctrl+C stops.\n";
    const std::string source = recordedSource(files[0]);
    if (!source.empty())
        screen += "It is a copy of " + source +
                  ", which the next scripts/package.sh copies over it: to edit that file, watch "
                  "it with the player (rack-headless watch PLAYER-FOLDER --instrument " +
                  source + ").\n";
    std::cout << screen << std::flush;
}

} // namespace

int watchCommand(const Options& options, const std::vector<std::string>& runArguments) {
    // The player's file, or the plug-in folder's own instrument.
    const std::string instrument =
        options.instrument.empty() ? instrumentPath(options.folder) : options.instrument;
    const std::string program = selfPath();
    const bool terminal = isatty(STDOUT_FILENO);

    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw RunError(std::string("cannot watch: ") + std::strerror(errno));
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    FileWatcher watcher(options.poll);
    std::vector<std::string> files = watchedFiles(instrument);
    // Armed before each run, so that a save during a run brings the next one.
    watcher.watch(files);
    for (;;) {
        RunOutcome run = runChild(program, runArguments, options.seconds + hungRunMargin);
        if (run.stopped || stopRequested())
            break;
        std::string changed = watcher.wait(0, stopPipe[0]);
        std::vector<std::string> named = watchedFiles(instrument);
        showScreen(terminal, run, named);
        if (named != files) {
            files = named;
            watcher.watch(files);
        }
        if (changed.empty())
            changed = watcher.wait(-1, stopPipe[0]);
        if (changed.empty())
            break;
        const auto settleStart = std::chrono::steady_clock::now();
        while (!watcher.wait(settleMilliseconds, stopPipe[0]).empty() &&
               std::chrono::steady_clock::now() - settleStart <
                   std::chrono::milliseconds(longestSettleMilliseconds)) {
        }
        if (stopRequested())
            break;
        std::cout << "\nSaw a save of " << changed << " at " << clock() << "; running again...\n"
                  << std::flush;
    }
    // The ^C that the terminal echoed stays on a line of its own.
    std::cout << "\nStopped watching.\n" << std::flush;
    return 0;
}

} // namespace headless
