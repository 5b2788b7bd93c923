// Where Windows and the POSIX systems (Linux, the Mac) differ for this plug-in's paths and files,
// each difference in one place with its reason. Paths are UTF-8 everywhere, as Rack hands them.
#pragma once
#include <cstdio>
#include <string>

/// A character that ends a folder's name in a path: '/', and on Windows '\\' as well.
bool velloraIsPathSeparator(char c);

/// Where the last folder separator stands, or npos.
std::string::size_type velloraLastSeparator(const std::string& path);

/// A path that does not depend on the working folder: "/..." on POSIX; on Windows a drive's root
/// ("C:\\", "C:/"), a UNC or device path ("\\\\server\\share", "\\\\?\\") or one rooted on the
/// current drive ("\\x"). "C:x" is relative to drive C's own working folder, so it is not.
bool velloraIsAbsolutePath(const std::string& path);

/// The process's working folder, "" when it cannot be read.
std::string velloraWorkingFolder();

/// Makes a folder that only this user may enter; true when it exists afterwards.
bool velloraMakeFolder(const std::string& path);

/// Makes a new folder named `prefix` and six more characters, unique among all processes; returns
/// its path, or "" when none could be made.
std::string velloraMakeUniqueFolder(const std::string& prefix);

/// Removes an empty folder.
void velloraRemoveFolder(const std::string& path);

/// Removes a file.
void velloraRemoveFile(const std::string& path);

/// Opens a file as fopen does, its UTF-8 name read as UTF-8 on Windows too (msvcrt's fopen reads
/// narrow names in the ANSI code page).
FILE* velloraOpenFile(const std::string& path, const char* mode);

/// Moves `from` over `to`, replacing it in one step (Windows' rename refuses an existing target).
bool velloraReplaceFile(const std::string& from, const std::string& to);

/// The path as a library that opens files with narrow names (Csound) can open it: itself on
/// POSIX; on Windows, a name outside ASCII becomes its short 8.3 form where the volume has one,
/// since the library's fopen would read it in the ANSI code page.
std::string velloraNarrowPath(const std::string& path);

/// Opens a file for reading without waiting: a FIFO opened for reading on POSIX would wait for a
/// writer (O_NONBLOCK); Windows has no FIFOs among files, and its descriptors need binary mode.
/// Returns a descriptor for read() and close(), or -1.
int velloraOpenForReading(const std::string& path);

/// What fstat says of an open descriptor: whether it is a regular file, and its size. False when
/// it cannot say.
bool velloraDescribeOpenFile(int descriptor, bool* regular, unsigned long long* size);

/// A regular file, seen without opening it.
bool velloraIsRegularPath(const std::string& path);

/// The absolute path with every link, "." and ".." resolved, or "" when the file is missing: POSIX
/// realpath; on Windows the final path of the opened file, without its "\\\\?\\" prefix.
std::string velloraRealPath(const std::string& path);
