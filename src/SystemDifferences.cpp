/*
 * Gives the rest of the plug-in one set of path and file calls, with the Windows and POSIX
 * variants chosen at compile time. On Windows each UTF-8 path passes through wide on its way to a
 * system call, and names that come back pass through narrow. The functions share no state, and
 * report failure by an empty string, false, null or -1 instead of throwing an error of their own.
 */
#include "SystemDifferences.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>

#include <chrono>
#include <random>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
/// Windows' file functions that read UTF-8 are the wide ones.
std::wstring wide(const std::string& text) {
    // The conversion calls treat a length of zero as an error, so empty text is answered here.
    if (text.empty())
        return std::wstring();
    // The first call only measures and the second fills. As the size is passed explicitly, the
    // length counts no terminator.
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0);
    std::wstring result(length > 0 ? length : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &result[0], length);
    return result;
}

// UTF-8 suits names handed back to the plug-in; the ANSI code page suits libraries that open
// narrow names, but cannot hold every character.
std::string narrow(const std::wstring& text, UINT codePage) {
    if (text.empty())
        return std::string();
    int length = WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), NULL, 0, NULL,
                                     NULL);
    std::string result(length > 0 ? length : 0, '\0');
    if (length > 0)
        WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), &result[0], length, NULL,
                            NULL);
    return result;
}

bool isAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
#endif

} // namespace

bool velloraIsPathSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

std::string::size_type velloraLastSeparator(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.rfind('/');
#endif
}

bool velloraIsAbsolutePath(const std::string& path) {
    if (path.empty())
        return false;
#ifdef _WIN32
    if (velloraIsPathSeparator(path[0]))
        return true;
    return path.size() >= 3 && isDriveLetter(path[0]) && path[1] == ':' &&
           velloraIsPathSeparator(path[2]);
#else
    return path[0] == '/';
#endif
}

std::string velloraWorkingFolder() {
#ifdef _WIN32
    wchar_t* folder = _wgetcwd(NULL, 0);
    std::string result = folder ? narrow(folder, CP_UTF8) : std::string();
#else
    char* folder = getcwd(NULL, 0);
    std::string result = folder ? std::string(folder) : std::string();
#endif
    // Given NULL, both calls allocate the buffer themselves, so it is freed here; after a failure
    // this frees NULL, which does nothing.
    std::free(folder);
    return result;
}

bool velloraMakeFolder(const std::string& path) {
#ifdef _WIN32
    // A folder inherits its parent's access list; under the user's profile only the user's.
    _wmkdir(wide(path).c_str());
    struct _stat64 info;
    return _wstat64(wide(path).c_str(), &info) == 0 && (info.st_mode & _S_IFDIR);
#else
    // The result is ignored because the folder may already exist; the stat below decides, and
    // gives false for a plain file of that name. The mode applies only to a folder made here, and
    // missing parents are not made.
    mkdir(path.c_str(), 0700);
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

std::string velloraMakeUniqueFolder(const std::string& prefix) {
#ifdef _WIN32
    // Windows has no mkdtemp: random names, each made with a call that fails if it exists.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937_64 random(std::random_device{}() ^ GetCurrentProcessId() ^
                           (unsigned long long)std::chrono::steady_clock::now()
                               .time_since_epoch()
                               .count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        // sizeof counts the terminator, hence the minus one: 36 characters in six places give
        // about 2.2 billion names.
        for (int i = 0; i < 6; ++i)
            name += letters[random() % (sizeof letters - 1)];
        if (_wmkdir(wide(name).c_str()) == 0)
            return name;
        // Only a name already taken is worth another try; a missing parent or a refused permission
        // would fail the same way each time.
        if (errno != EEXIST)
            break;
    }
    return std::string();
#else
    std::string pattern = prefix + "XXXXXX";
    // mkdtemp writes its choice over the six X characters, so it needs a writable, terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
#endif
}

void velloraRemoveFolder(const std::string& path) {
#ifdef _WIN32
    _wrmdir(wide(path).c_str());
#else
    rmdir(path.c_str());
#endif
}

void velloraRemoveFile(const std::string& path) {
#ifdef _WIN32
    _wremove(wide(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

FILE* velloraOpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Neither call copies, so both paths must lie on the same volume or the move fails.
bool velloraReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

std::string velloraNarrowPath(const std::string& path) {
#ifdef _WIN32
    if (isAscii(path))
        return path;
    std::wstring full = wide(path);
    // The measuring call counts the terminator and the filling call does not: 12, then 11, for an
    // eleven-character name. The resize below drops the extra place.
    DWORD length = GetShortPathNameW(full.c_str(), NULL, 0);
    if (length > 0) {
        std::wstring shortName(length, L'\0');
        length = GetShortPathNameW(full.c_str(), &shortName[0], length);
        shortName.resize(length);
        std::string result = narrow(shortName, CP_ACP);
        // A volume without short names gives the long one back, still outside ASCII; then the ANSI
        // form below is the last resort.
        if (length > 0 && isAscii(result))
            return result;
    }
    return narrow(full, CP_ACP);
#else
    return path;
#endif
}

int velloraOpenForReading(const std::string& path) {
#ifdef _WIN32
    // _O_NOINHERIT, like O_CLOEXEC below, keeps the descriptor out of programs that this process
    // starts.
    return _wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    // O_NOCTTY keeps a terminal opened by this path from becoming the process's controlling
    // terminal.
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
}

// Both pointers must be valid; they are written only when the result is true.
bool velloraDescribeOpenFile(int descriptor, bool* regular, unsigned long long* size) {
#ifdef _WIN32
    struct _stat64 info;
    if (_fstat64(descriptor, &info) != 0)
        return false;
    *regular = (info.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat info;
    if (fstat(descriptor, &info) != 0)
        return false;
    *regular = S_ISREG(info.st_mode);
#endif
    *size = static_cast<unsigned long long>(info.st_size);
    return true;
}

bool velloraIsRegularPath(const std::string& path) {
    if (path.empty())
        return false;
#ifdef _WIN32
    struct _stat64 info;
    return _wstat64(wide(path).c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat info;
    // stat follows links, so a link to a regular file counts as one.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
#endif
}

std::string velloraRealPath(const std::string& path) {
#ifdef _WIN32
    // Opened without access rights, only to ask for its name; backup semantics open folders too.
    HANDLE file = CreateFileW(wide(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, &name[0], (DWORD)name.size(), 0);
    // Too small a buffer yields the needed size with its terminator, a success the length without
    // it. A 300-character name gives 301 first, then 300 in a buffer of 302.
    if (length >= name.size()) {
        name.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(file, &name[0], (DWORD)name.size(), 0);
    }
    CloseHandle(file);
    if (length == 0 || length >= name.size())
        return std::string();
    name.resize(length);
    std::string result = narrow(name, CP_UTF8);
    // Tested before the shorter prefix, which would match too and leave "UNC\server\share".
    // Position 7 is the backslash after UNC, so one more in front gives "\\server\share".
    if (result.compare(0, 8, "\\\\?\\UNC\\") == 0)
        return "\\" + result.substr(7);
    if (result.compare(0, 4, "\\\\?\\") == 0)
        return result.substr(4);
    return result;
#else
    // Given NULL, realpath allocates the result, which is copied and then freed.
    char* real = realpath(path.c_str(), NULL);
    if (!real)
        return std::string();
    std::string result(real);
    std::free(real);
    return result;
#endif
}
