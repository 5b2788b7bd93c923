/*
 * Runs commands through the system shell with both output streams redirected to files, then reads
 * those files back into the result.
 */
#include "Shell.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace support {

std::string quote(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Outcome runShell(const std::string& command, const fs::path& outFile, const fs::path& errFile) {
    fs::create_directories(outFile.parent_path());
    fs::create_directories(errFile.parent_path());
    // The redirections are appended to the command's text, so in "a; b" they apply to b alone.
    int status = std::system((command + " >" + quote(outFile) + " 2>" + quote(errFile)).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outFile), readFile(errFile)};
}

fs::path processFolder(const fs::path& parent) {
    return parent / std::to_string(static_cast<long>(getpid()));
}

ScratchCleanup::ScratchCleanup(fs::path folder) : folder(std::move(folder)) {}

void ScratchCleanup::TearDown() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace support
