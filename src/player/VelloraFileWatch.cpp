#include "VelloraFileWatch.hpp"

#include <sys/stat.h>

#include <sstream>

namespace {

const std::chrono::milliseconds WATCH_INTERVAL(500);

} // namespace

void VelloraFileWatch::see(const std::string& path) {
    seen = stamp(path);
}

bool VelloraFileWatch::changedWhenDue(const std::string& path,
                                      std::chrono::steady_clock::time_point now) {
    if (now < nextLook)
        return false;
    nextLook = now + WATCH_INTERVAL;
    std::string current = stamp(path);
    if (current.empty() || current == seen)
        return false;
    seen = current;
    return true;
}

std::string VelloraFileWatch::stamp(const std::string& path) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return std::string();
    std::ostringstream text;
    text << info.st_size << ' ' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec << ' '
         << info.st_ino;
    return text.str();
}
