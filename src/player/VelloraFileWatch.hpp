// Notices that the file an instrument came from has been saved again, by its size, modification
// time and inode, looked at no more often than every half second.
#pragma once
#include <chrono>
#include <string>

class VelloraFileWatch {
public:
    /// Takes the file at `path` as it is now as seen.
    void see(const std::string& path);
    /// When a look is due: whether the file changed since it was last seen, taking the change as
    /// seen. A file that is gone (an editor between its delete and its rename) waits for the next
    /// look.
    bool changedWhenDue(const std::string& path, std::chrono::steady_clock::time_point now);

    /// The file's identity for change detection; "" when it is missing.
    static std::string stamp(const std::string& path);

private:
    std::string seen;
    std::chrono::steady_clock::time_point nextLook;
};
