// Where Linux and Windows differ for the player's watch on its file and for its trial runs, each
// difference in one place with its reason. Nothing here knows about Rack or Csound.
#pragma once
#include <functional>
#include <string>
#include <vector>

/// The trial program's file name in the plug-in's folder: Windows runs only files named .exe.
extern const char* const VELLORA_TRIAL_PROGRAM_NAME;

/// The file's identity for change detection: its size, its modification time and, where the
/// system has one, its file number (an editor's rename-save gives a new one). "" when the file is
/// missing. Linux gives the time to the nanosecond (st_mtim, which Windows' stat lacks); Windows
/// gives ftLastWriteTime, at 100 ns. Seconds alone would miss two saves within a second.
std::string velloraFileStamp(const std::string& path);

/// Tells of changes to one file's name in its folder, as the system reports them: inotify on
/// Linux, watching the folder so that a save by rename (vim, many IDEs) is heard as well as a write
/// in place. Where the system has no such notices (Windows here, or inotify refused: too many
/// instances, a folder it cannot watch) it tells of nothing, and the caller's own looks at the
/// file are all there is.
class VelloraFolderNotices {
public:
    VelloraFolderNotices();
    VelloraFolderNotices(const VelloraFolderNotices&) = delete;
    VelloraFolderNotices& operator=(const VelloraFolderNotices&) = delete;
    ~VelloraFolderNotices();

    /// Listens for changes to the file at `path` (absolute) from now on, in place of the file
    /// before. False when the system gives no notices for it.
    bool listen(const std::string& path);
    /// Whether the file's name was written, replaced or had its attributes changed since the last
    /// call (or the system lost track and the caller should look). Never blocks.
    bool takeChange();
    /// Whether notices come for the file now.
    bool listening() const { return watch_ >= 0; }

private:
    void stop();

    int queue_ = -1;
    int watch_ = -1;
    std::string name_;
};

/// How a child process ended.
struct VelloraChildOutcome {
    enum Kind {
        /// It exited by itself with `code`.
        EXITED,
        /// It was ended by the system: `cause` names the signal (Linux) or the exception code
        /// (Windows), e.g. "Segmentation fault".
        CRASHED,
        /// It was still running when its time was up, and was killed.
        TIMED_OUT,
        /// The caller gave up on it, and it was killed.
        CANCELLED,
        /// It could not be started: `cause` says why.
        NOT_STARTED
    };
    Kind kind = NOT_STARTED;
    int code = 0;
    std::string cause;
};

/// Runs `program` with `arguments` (after its own name) and waits until it ends, `seconds` pass or
/// `cancelled()` returns true; it is asked every few milliseconds. The child inherits the working
/// folder and the environment, reads nothing and writes nowhere (its messages would otherwise
/// reach the host's log without bound). A child that is killed takes the processes it started
/// with it, and none is left unreaped. Linux starts it with posix_spawn, because fork() in a
/// process with threads (Rack's) may copy a lock that another thread holds; Windows with
/// CreateProcessW in a job object that TerminateJobObject ends.
VelloraChildOutcome velloraRunChild(const std::string& program,
                                    const std::vector<std::string>& arguments, double seconds,
                                    const std::function<bool()>& cancelled);
