// Notices that the file an instrument came from has been saved again, by its size, modification
// time and file number: at once where the system tells of changes to the file's name in its folder,
// and otherwise at a look no more often than every half second.
#pragma once
#include "PlayerSystemDifferences.hpp"

#include <chrono>
#include <string>

class VelloraFileWatch {
public:
    /// `hearNotices` false: only the half-second looks, as where the system tells of nothing.
    explicit VelloraFileWatch(bool hearNotices = true) : hearNotices_(hearNotices) {}

    /// Takes the file at `path` as it is now as seen.
    void see(const std::string& path);
    /// When the system has told of a change or a look is due: whether the file changed since it
    /// was last seen, taking the change as seen. A file that is gone (an editor between its delete
    /// and its rename) waits for the next notice or look.
    bool changedWhenDue(const std::string& path, std::chrono::steady_clock::time_point now);
    /// Whether the system tells this watch of changes to the file last seen.
    bool hearsNotices() const { return notices.listening(); }

    /// The file's identity for change detection; "" when it is missing.
    static std::string stamp(const std::string& path);

private:
    bool hearNotices_;
    VelloraFolderNotices notices;
    /// The file that notices come for.
    std::string heard;
    std::string seen;
    std::chrono::steady_clock::time_point nextLook;
};
