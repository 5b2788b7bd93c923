// Tells when any of a few files was saved: through inotify, or by looking at their times when
// inotify is missing or not wanted (network file systems, some containers).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace headless {

class FileWatcher {
public:
    /// Interval of the polling fallback, in milliseconds.
    static constexpr int pollMilliseconds = 250;

    /// Uses inotify unless `poll` holds or inotify cannot be had.
    explicit FileWatcher(bool poll);
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;
    ~FileWatcher();

    /// Watches these files from now on, forgetting earlier ones and any change seen so far.
    /// A file that does not exist yet counts as changed when it appears.
    void watch(const std::vector<std::string>& paths);

    /// Waits up to timeoutMilliseconds (-1: for ever) for a change to a watched file, or for
    /// `stopFd` to become readable. Returns the file that changed, or empty on time-out or stop.
    std::string wait(int timeoutMilliseconds, int stopFd);

    bool usesInotify() const { return inotify_ >= 0; }

private:
    struct Signature {
        bool exists = false;
        ino_t inode = 0;
        off_t size = 0;
        long long modified = 0;
        bool operator!=(const Signature& other) const;
    };
    static Signature signatureOf(const std::string& path);
    std::string changedSincePolled();
    std::string readEvents();

    int inotify_ = -1;
    std::vector<std::string> paths_;
    std::vector<Signature> signatures_;
    /// Per path: looked at by its times, for want of inotify on its folder.
    std::vector<bool> polled_;
    /// Per watched directory: its inotify descriptor and the file names in it that matter.
    struct Directory {
        int descriptor;
        std::string path;
        std::vector<std::string> names;
    };
    std::vector<Directory> directories_;
};

} // namespace headless
