// The Windows forms of src/SystemDifferences.cpp and the file reads built on them, run under Wine
// by scripts/real-rack2-windows.sh (GoogleTest is not built for MinGW here): Windows paths, and a
// folder and a file whose UTF-8 names lie outside the ANSI code page. Prints each failure; the
// exit status is the number of failures.
#include "BoundedFile.hpp"
#include "SystemDifferences.hpp"

#include <cstdio>
#include <string>

namespace {

// Raised only by expect and returned by main, so zero means that each check held.
int failures = 0;

// Records a failed check and returns, so the checks after it still run. A caller that goes on to
// use the tested value must guard it itself, as writeFile does with its file pointer.
void expect(bool holds, const std::string& what) {
    if (!holds) {
        ++failures;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

bool isAscii(const std::string& text) {
    // The cast matters where char is signed: the byte 0xc3 would then be -61 and pass for ASCII,
    // while as unsigned it is 195, above the limit of 128.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool endsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the subtraction is unsigned: a text shorter than the
    // ending would wrap to a huge position, and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void writeFile(const std::string& path, const std::string& text) {
    FILE* file = velloraOpenFile(path, "wb");
    expect(file != NULL, "velloraOpenFile makes " + path);
    if (file) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

void checkPaths() {
    struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"C:\\Users\\a.csd", true}, {"c:/Users/a.csd", true}, {"\\\\server\\share\\a.csd", true},
        {"\\\\?\\C:\\a.csd", true}, {"\\a.csd", true},          {"/a.csd", true},
        {"C:a.csd", false},         {"C:", false},              {"a\\b.csd", false},
        {"a.csd", false},           {"", false},
    };
    for (const auto& c : cases)
        expect(velloraIsAbsolutePath(c.path) == c.absolute,
               std::string("velloraIsAbsolutePath(\"") + c.path + "\") is " +
                   (c.absolute ? "true" : "false"));
    // Positions count from zero: C, colon, separator, a, separator puts the last one at 4. In the
    // mixed path below, the final slash stands at 6, after the backslash at 4.
    expect(velloraLastSeparator("C:\\a\\b.csd") == 4, "the last separator of C:\\a\\b.csd is a \\");
    expect(velloraLastSeparator("C:/a\\b/c.csd") == 6, "the last of mixed separators counts");
    expect(velloraLastSeparator("C:b.csd") == std::string::npos, "a drive letter is no separator");
}

// The steps build on each other: the file written first is read, resolved, replaced and opened
// again, and both folders are removed at the end.
void checkUtf8Files() {
    const std::string working = velloraWorkingFolder();
    expect(velloraIsAbsolutePath(working), "the working folder " + working + " is absolute");
    // "Stimmen-äé-" in UTF-8, and a file "Klang-ü.csd" in it.
    const std::string prefix = working + "\\Stimmen-\xc3\xa4\xc3\xa9-";
    const std::string folder = velloraMakeUniqueFolder(prefix);
    // The same prefix again, while the first folder still exists, so the second call has to find
    // another name.
    const std::string other = velloraMakeUniqueFolder(prefix);
    expect(!folder.empty() && !other.empty() && folder != other,
           "velloraMakeUniqueFolder makes two folders of their own");
    const std::string file = folder + "\\Klang-\xc3\xbc.csd";
    // Binary: a Windows descriptor in text mode would turn CR LF into LF.
    writeFile(file, "first\r\n");
    std::string text;
    expect(velloraReadFile(file, 100, text) == VELLORA_READ_OK && text == "first\r\n",
           "velloraReadFile reads the file with a UTF-8 name, byte for byte");
    expect(velloraIsRegularFile(file) && !velloraIsRegularFile(folder),
           "velloraIsRegularFile tells the file from its folder");
    const std::string real = velloraResolvedPath(file);
    expect(velloraIsAbsolutePath(real) && endsWith(real, "\\Klang-\xc3\xbc.csd") &&
               real.compare(0, 4, "\\\\?\\") != 0,
           "velloraResolvedPath gives the file's absolute name without \\\\?\\: " + real);
    // The removal check at the end relies on this result, taking an empty path as the sign that a
    // folder is gone.
    expect(velloraResolvedPath(folder + "\\missing.csd").empty(),
           "velloraResolvedPath of a missing file is empty");
    expect(velloraResolvedPath(folder + "\\.\\Klang-\xc3\xbc.csd") == real,
           "velloraResolvedPath leaves out \".\"");

    // The target still holds the seven bytes of the first text. The new text has six, so a
    // leftover byte would show in the comparison below.
    writeFile(file + ".new", "second");
    expect(velloraReplaceFile(file + ".new", file), "velloraReplaceFile moves over an existing file");
    expect(velloraReadFile(file, 100, text) == VELLORA_READ_OK && text == "second" &&
               !velloraIsRegularFile(file + ".new"),
           "and the file holds the new text");

    // What Csound does with the path it is given: a narrow fopen.
    const std::string narrow = velloraNarrowPath(file);
    // A name with other characters would depend on the code page, so it counts as a failure
    // without being tried.
    FILE* opened = isAscii(narrow) ? std::fopen(narrow.c_str(), "rb") : NULL;
    expect(opened != NULL, "a narrow fopen opens velloraNarrowPath's form, " + narrow);
    if (opened)
        std::fclose(opened);
    expect(velloraNarrowPath("C:\\plain\\a.csd") == "C:\\plain\\a.csd",
           "velloraNarrowPath leaves an ASCII path as it is");

    // The file goes before its folder, since Windows removes a directory only when it is empty.
    velloraRemoveFile(file);
    velloraRemoveFolder(folder);
    velloraRemoveFolder(other);
    expect(velloraResolvedPath(folder).empty() && velloraResolvedPath(other).empty(),
           "velloraRemoveFile and velloraRemoveFolder leave nothing behind");
}

} // namespace

int main() {
    checkPaths();
    checkUtf8Files();
    std::printf("%d failed\n", failures);
    return failures;
}
