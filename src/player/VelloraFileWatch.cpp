#include "VelloraFileWatch.hpp"

namespace {

// Kept beside the notices: they do not come for a file reached through a link in another folder,
// nor for changes made by another machine on a network file system.
const std::chrono::milliseconds WATCH_INTERVAL(500);

} // namespace

void VelloraFileWatch::see(const std::string& path) {
    if (hearNotices_ && path != heard) {
        notices.listen(path);
        heard = path;
    }
    seen = stamp(path);
}

bool VelloraFileWatch::changedWhenDue(const std::string& path,
                                      std::chrono::steady_clock::time_point now) {
    const bool told = hearNotices_ && path == heard && notices.takeChange();
    if (!told && now < nextLook)
        return false;
    nextLook = now + WATCH_INTERVAL;
    std::string current = stamp(path);
    if (current.empty() || current == seen)
        return false;
    seen = current;
    return true;
}

std::string VelloraFileWatch::stamp(const std::string& path) {
    return velloraFileStamp(path);
}
