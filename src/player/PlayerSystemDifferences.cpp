#include "PlayerSystemDifferences.hpp"

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

/// How often a waiting parent looks at its child and at its caller's wish to stop.
const std::chrono::milliseconds CHILD_LOOK(1);

std::chrono::steady_clock::time_point after(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(seconds));
}

} // namespace

#ifdef _WIN32

const char* const VELLORA_TRIAL_PROGRAM_NAME = "vellora-trial.exe";

namespace {

/// Rack hands plug-ins UTF-8; Windows' narrow calls would read it in the ANSI code page.
std::wstring wide(const std::string& text) {
    if (text.empty())
        return std::wstring();
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0);
    std::wstring result(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &result[0], length);
    return result;
}

/// One argument as the C runtime's command-line parser reads it back: quoted, with the
/// backslashes before a quote (and before the closing quote) doubled.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

/// The exception codes that end a crashing Windows program, named as its debuggers name them.
std::string exceptionName(DWORD code) {
    switch (code) {
    case 0xC0000005: return "Access violation";
    case 0xC00000FD: return "Stack overflow";
    case 0xC0000094: return "Integer division by zero";
    case 0xC000001D: return "Illegal instruction";
    case 0xC0000409: return "Stack buffer overrun";
    case 0xC0000374: return "Heap corruption";
    default: break;
    }
    std::ostringstream text;
    text << "exception 0x" << std::hex << code;
    return text.str();
}

} // namespace

std::string velloraFileStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.empty() || !GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data))
        return std::string();
    std::ostringstream text;
    text << data.nFileSizeHigh << ':' << data.nFileSizeLow << ' '
         << data.ftLastWriteTime.dwHighDateTime << ':' << data.ftLastWriteTime.dwLowDateTime;
    return text.str();
}

VelloraFolderNotices::VelloraFolderNotices() {}

VelloraFolderNotices::~VelloraFolderNotices() {}

bool VelloraFolderNotices::listen(const std::string& path) {
    (void)path;
    return false;
}

bool VelloraFolderNotices::takeChange() {
    return false;
}

void VelloraFolderNotices::stop() {}

VelloraChildOutcome velloraRunChild(const std::string& program,
                                    const std::vector<std::string>& arguments, double seconds,
                                    const std::function<bool()>& cancelled) {
    VelloraChildOutcome outcome;
    std::wstring line;
    appendQuoted(line, wide(program));
    for (const std::string& argument : arguments) {
        line += L' ';
        appendQuoted(line, wide(argument));
    }
    SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), NULL, TRUE};
    HANDLE nowhere = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                 0, NULL);
    // A job takes the child's own children with it when it is ended.
    HANDLE job = CreateJobObjectW(NULL, NULL);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (job)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nowhere;
    PROCESS_INFORMATION process = {};
    std::wstring file = wide(program);
    BOOL started = nowhere != INVALID_HANDLE_VALUE && job &&
                   CreateProcessW(file.c_str(), &line[0], NULL, NULL, TRUE,
                                  CREATE_SUSPENDED | CREATE_NO_WINDOW, NULL, NULL, &startup,
                                  &process);
    if (nowhere != INVALID_HANDLE_VALUE)
        CloseHandle(nowhere);
    if (!started) {
        outcome.cause = "Windows error " + std::to_string((unsigned long)GetLastError());
        if (job)
            CloseHandle(job);
        return outcome;
    }
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    const std::chrono::steady_clock::time_point end = after(seconds);
    for (;;) {
        if (WaitForSingleObject(process.hProcess, (DWORD)CHILD_LOOK.count()) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            // Exception codes have their top two bits set; no program exits with one itself.
            if ((code & 0xC0000000u) == 0xC0000000u) {
                outcome.kind = VelloraChildOutcome::CRASHED;
                outcome.cause = exceptionName(code);
            } else {
                outcome.kind = VelloraChildOutcome::EXITED;
                outcome.code = (int)code;
            }
            break;
        }
        const bool late = std::chrono::steady_clock::now() > end;
        if (late || cancelled()) {
            TerminateJobObject(job, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            outcome.kind = late ? VelloraChildOutcome::TIMED_OUT : VelloraChildOutcome::CANCELLED;
            break;
        }
    }
    CloseHandle(process.hProcess);
    CloseHandle(job);
    return outcome;
}

#else

const char* const VELLORA_TRIAL_PROGRAM_NAME = "vellora-trial";

std::string velloraFileStamp(const std::string& path) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return std::string();
    std::ostringstream text;
    text << info.st_size << ' ' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec << ' '
         << info.st_ino;
    return text.str();
}

VelloraFolderNotices::VelloraFolderNotices() {
    queue_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

VelloraFolderNotices::~VelloraFolderNotices() {
    if (queue_ >= 0)
        close(queue_);
}

void VelloraFolderNotices::stop() {
    if (watch_ >= 0)
        inotify_rm_watch(queue_, watch_);
    watch_ = -1;
    // Notices already queued for the old folder are dropped with the next take.
    takeChange();
}

bool VelloraFolderNotices::listen(const std::string& path) {
    stop();
    std::string::size_type slash = path.rfind('/');
    if (queue_ < 0 || slash == std::string::npos || slash + 1 == path.size())
        return false;
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    name_ = path.substr(slash + 1);
    // A write in place ends with a close; a save by rename moves a new file onto the name; touch
    // changes the attributes. The folder itself going away ends the notices.
    watch_ = inotify_add_watch(queue_, folder.c_str(),
                               IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR);
    return watch_ >= 0;
}

bool VelloraFolderNotices::takeChange() {
    if (queue_ < 0)
        return false;
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t length = read(queue_, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += sizeof(inotify_event) + event->len;
            if (watch_ < 0)
                continue;
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;
            } else if (event->wd != watch_) {
                continue;
            } else if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The folder is gone or moved: from now on only the caller's looks find the file.
                inotify_rm_watch(queue_, watch_);
                watch_ = -1;
                changed = true;
            } else if (event->len > 0 && name_ == event->name) {
                changed = true;
            }
        }
    }
    return changed;
}

namespace {

struct SpawnSettings {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;

    SpawnSettings() {
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        posix_spawnattr_init(&attributes);
        // A group of its own, so that killing it kills what it started; no signal blocked or
        // ignored that the host blocks or ignores, so that a crash ends it as it would end Csound.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                     POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
};

} // namespace

VelloraChildOutcome velloraRunChild(const std::string& program,
                                    const std::vector<std::string>& arguments, double seconds,
                                    const std::function<bool()>& cancelled) {
    VelloraChildOutcome outcome;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(NULL);
    SpawnSettings settings;
    pid_t child = 0;
    int error = posix_spawn(&child, program.c_str(), &settings.files, &settings.attributes,
                            argv.data(), environ);
    if (error != 0) {
        outcome.cause = strerror(error);
        return outcome;
    }
    const std::chrono::steady_clock::time_point end = after(seconds);
    for (;;) {
        // Looked at without reaping it: while it is not reaped, its number (and its group's) is
        // not given to another process, so the group can be killed safely.
        siginfo_t info;
        info.si_pid = 0;
        int looked = waitid(P_PID, (id_t)child, &info, WEXITED | WNOHANG | WNOWAIT);
        if (looked < 0 && errno != EINTR) {
            // Someone else reaped it (a host that ignores SIGCHLD): nothing is known of its end.
            outcome.cause = strerror(errno);
            return outcome;
        }
        if (looked == 0 && info.si_pid == child)
            break;
        const bool late = std::chrono::steady_clock::now() > end;
        if (late || cancelled()) {
            outcome.kind = late ? VelloraChildOutcome::TIMED_OUT : VelloraChildOutcome::CANCELLED;
            break;
        }
        std::this_thread::sleep_for(CHILD_LOOK);
    }
    // What it started goes with it.
    kill(-child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (outcome.kind == VelloraChildOutcome::TIMED_OUT ||
        outcome.kind == VelloraChildOutcome::CANCELLED)
        return outcome;
    if (WIFSIGNALED(status)) {
        outcome.kind = VelloraChildOutcome::CRASHED;
        outcome.code = WTERMSIG(status);
        outcome.cause = strsignal(WTERMSIG(status));
    } else {
        outcome.kind = VelloraChildOutcome::EXITED;
        outcome.code = WEXITSTATUS(status);
    }
    return outcome;
}

#endif
