// Reading a file that an instrument or a patch names, which may be anything at all: a FIFO, a
// device, a directory, a symbolic link loop, a file that grows while it is read.
#pragma once
#include <cstddef>
#include <string>

enum VelloraReadStatus {
    VELLORA_READ_OK,
    /// Missing, unreadable, or a loop of links.
    VELLORA_READ_MISSING,
    /// A FIFO, a device, a directory, a socket: nothing a file name of ours should reach.
    VELLORA_READ_NOT_REGULAR,
    /// Larger than the cap, when it was opened or while it was read.
    VELLORA_READ_TOO_LARGE,
};

/// Reads the regular file at `path` into `text` when it holds at most `cap` bytes. Never blocks:
/// the file is opened without waiting for a writer, looked at (`fstat`) before any read, and at
/// most `cap` + 1 bytes are read. `text` is empty unless the result is VELLORA_READ_OK.
VelloraReadStatus velloraReadFile(const std::string& path, size_t cap, std::string& text);

/// Reads at most the first `cap` bytes of the regular file at `path` into `text`, under the same
/// rules; a longer file is no failure, and `*truncated` says whether more followed.
VelloraReadStatus velloraReadFileStart(const std::string& path, size_t cap, std::string& text,
                                       bool* truncated);

/// The absolute path of `path` with no link, "." or "..", or empty when it cannot be resolved
/// (missing, a loop of links).
std::string velloraResolvedPath(const std::string& path);

/// A regular file, seen without opening it (a FIFO is never opened).
bool velloraIsRegularFile(const std::string& path);

/// "4 MiB", "4096 bytes": a size as a notice names it.
std::string velloraSizeText(size_t bytes);

/// Why a read failed, for a notice: "is not a regular file", "is larger than 4 MiB".
std::string velloraReadProblem(VelloraReadStatus status, size_t cap);
