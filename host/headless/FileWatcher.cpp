/*
 * Detects saves by watching the folders that hold the files and filtering events by name, since a
 * watch on a file itself would be lost when an editor replaces that file. watch() must come first:
 * it stores a signature per path and splits the paths into those covered by a folder watch and
 * those compared through stat. wait() then sleeps in short slices on the stop descriptor and
 * inotify, checking the stat group after each slice.
 */
#include "FileWatcher.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace headless {

namespace {

// Covers writing in place as well as writing a temporary file and renaming it over the old one,
// which shows up only as IN_MOVED_TO.
constexpr uint32_t saveEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB;

// "/a/b.csd" gives "/a" and "b.csd", "/b.csd" gives "/" and "b.csd", and a bare "b.csd" gives ".".
void splitPath(const std::string& path, std::string* directory, std::string* name) {
    const std::string::size_type slash = path.rfind('/');
    *directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool FileWatcher::Signature::operator!=(const Signature& other) const {
    // The inode reveals a file replaced by another of equal size and time.
    return exists != other.exists || inode != other.inode || size != other.size ||
           modified != other.modified;
}

FileWatcher::FileWatcher(bool poll) {
    // readEvents() reads until nothing is left, so without IN_NONBLOCK it would hang there. On
    // failure inotify_ becomes -1, the same state as polling by choice.
    if (!poll)
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FileWatcher::~FileWatcher() {
    if (inotify_ >= 0)
        close(inotify_);
}

FileWatcher::Signature FileWatcher::signatureOf(const std::string& path) {
    Signature signature;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return signature;
    signature.exists = true;
    signature.inode = info.st_ino;
    signature.size = info.st_size;
    signature.modified =
        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return signature;
}

void FileWatcher::watch(const std::vector<std::string>& paths) {
    paths_ = paths;
    signatures_.clear();
    for (const std::string& path : paths_)
        signatures_.push_back(signatureOf(path));
    polled_.assign(paths_.size(), true);
    if (inotify_ < 0)
        return;
    for (const Directory& directory : directories_)
        inotify_rm_watch(inotify_, directory.descriptor);
    directories_.clear();
    // Discards events still queued from the old watches; with directories_ empty, none can match.
    readEvents();
    for (size_t i = 0; i < paths_.size(); i++) {
        std::string directoryPath, name;
        splitPath(paths_[i], &directoryPath, &name);
        // Files in one folder share a single entry, as inotify hands out one descriptor per
        // folder.
        auto known = std::find_if(directories_.begin(), directories_.end(),
                                  [&](const Directory& d) { return d.path == directoryPath; });
        if (known != directories_.end()) {
            known->names.push_back(name);
            polled_[i] = false;
            continue;
        }
        // A folder that cannot be watched (one that does not exist yet) is looked at by its
        // files' times instead.
        const int descriptor = inotify_add_watch(inotify_, directoryPath.c_str(), saveEvents);
        if (descriptor >= 0) {
            directories_.push_back(Directory{descriptor, directoryPath, {name}});
            polled_[i] = false;
        }
    }
}

std::string FileWatcher::changedSincePolled() {
    for (size_t i = 0; i < paths_.size(); i++) {
        if (!polled_[i])
            continue;
        Signature now = signatureOf(paths_[i]);
        if (now != signatures_[i]) {
            // Storing the new signature first makes each change count once; other changed files
            // wait for the next call.
            signatures_[i] = now;
            return paths_[i];
        }
    }
    return "";
}

std::string FileWatcher::readEvents() {
    std::string changed;
    alignas(inotify_event) char buffer[8192];
    ssize_t got;
    while ((got = read(inotify_, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Records vary in length: the header plus event->len bytes of padded name. Stepping
            // ahead here keeps the `continue` below from looping on one record.
            at += sizeof(inotify_event) + event->len;
            // After a match the queue is still drained, so a save that queued several events is
            // reported once.
            if (event->len == 0 || !changed.empty())
                continue;
            for (const Directory& directory : directories_)
                if (directory.descriptor == event->wd &&
                    std::find(directory.names.begin(), directory.names.end(),
                              std::string(event->name)) != directory.names.end())
                    changed = directory.path + "/" + event->name;
        }
    }
    return changed;
}

std::string FileWatcher::wait(int timeoutMilliseconds, int stopFd) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        // A 600 ms time-out sleeps about 250, 250 and 100 ms. The clamp at 0 matters because
        // poll() takes a negative time as endless.
        long long slice = pollMilliseconds;
        if (timeoutMilliseconds >= 0)
            slice = std::max<long long>(
                0, std::min<long long>(slice, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - Clock::now())
                                                  .count()));
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {inotify_, POLLIN, 0}};
        const int ready = ::poll(fds, inotify_ >= 0 ? 2 : 1, static_cast<int>(slice));
        // An interrupted poll() falls through to the signature check and the next turn.
        if (ready < 0 && errno != EINTR)
            return "";
        if (ready > 0 && (fds[0].revents & POLLIN))
            return "";
        if (ready > 0 && inotify_ >= 0 && (fds[1].revents & POLLIN)) {
            std::string changed = readEvents();
            if (!changed.empty())
                return changed;
        }
        std::string changed = changedSincePolled();
        if (!changed.empty())
            return changed;
        // Tested last, so even a time-out of 0 looks for changes once.
        if (timeoutMilliseconds >= 0 && Clock::now() >= deadline)
            return "";
    }
}

} // namespace headless
