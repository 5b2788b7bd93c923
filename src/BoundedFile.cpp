#include "BoundedFile.hpp"
#include "SystemDifferences.hpp"

#include <unistd.h>

#include <cerrno>

namespace {

/// Reads up to `wanted` bytes; stops early at the end of the file.
size_t readUpTo(int descriptor, char* buffer, size_t wanted) {
    size_t done = 0;
    while (done < wanted) {
        ssize_t n = read(descriptor, buffer + done, wanted - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

VelloraReadStatus readRegular(const std::string& path, size_t cap, bool wholeOnly,
                              std::string& text, bool* truncated) {
    text.clear();
    if (truncated)
        *truncated = false;
    int descriptor = velloraOpenForReading(path);
    if (descriptor < 0)
        return VELLORA_READ_MISSING;
    bool regular = false;
    unsigned long long said = 0;
    VelloraReadStatus status = VELLORA_READ_OK;
    if (!velloraDescribeOpenFile(descriptor, &regular, &said))
        status = VELLORA_READ_MISSING;
    else if (!regular)
        status = VELLORA_READ_NOT_REGULAR;
    else if (wholeOnly && said > cap)
        status = VELLORA_READ_TOO_LARGE;
    if (status == VELLORA_READ_OK) {
        // Room for what fstat said and one byte more, grown while the file turns out longer (it
        // grew since, or is a /proc file whose size reads 0), up to one byte past the cap.
        const size_t limit = cap + 1;
        size_t room = said < cap ? static_cast<size_t>(said) + 1 : limit;
        text.resize(room);
        size_t got = readUpTo(descriptor, &text[0], room);
        while (got == room && room < limit) {
            room = room > limit / 2 ? limit : room * 2;
            text.resize(room);
            got += readUpTo(descriptor, &text[got], room - got);
        }
        // One byte past the cap means the file grew since fstat, or is larger than it said.
        if (got > cap) {
            if (wholeOnly)
                status = VELLORA_READ_TOO_LARGE;
            else if (truncated)
                *truncated = true;
            got = cap;
        }
        text.resize(status == VELLORA_READ_OK ? got : 0);
    }
    close(descriptor);
    return status;
}

} // namespace

VelloraReadStatus velloraReadFile(const std::string& path, size_t cap, std::string& text) {
    return readRegular(path, cap, true, text, NULL);
}

VelloraReadStatus velloraReadFileStart(const std::string& path, size_t cap, std::string& text,
                                       bool* truncated) {
    return readRegular(path, cap, false, text, truncated);
}

std::string velloraSizeText(size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::string velloraResolvedPath(const std::string& path) {
    return velloraRealPath(path);
}

bool velloraIsRegularFile(const std::string& path) {
    return velloraIsRegularPath(path);
}

std::string velloraReadProblem(VelloraReadStatus status, size_t cap) {
    switch (status) {
    case VELLORA_READ_OK:
        return std::string();
    case VELLORA_READ_MISSING:
        return "cannot be read";
    case VELLORA_READ_NOT_REGULAR:
        return "is not a regular file";
    case VELLORA_READ_TOO_LARGE:
        return "is larger than " + velloraSizeText(cap);
    }
    return std::string();
}
