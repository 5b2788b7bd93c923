// Running shell commands from a test: quoting, capturing what they print, and a scratch folder
// of the test process's own.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace support {

/// `text` in single quotes, safe as one word of a POSIX shell command.
std::string quote(const std::string& text);

/// The whole file, byte for byte; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

/// Runs `command` through the shell with its output sent to `outFile` and its errors to
/// `errFile` (their folders are made first): its exit status (-1 when it did not exit) and what
/// it wrote to each.
Outcome runShell(const std::string& command, const std::filesystem::path& outFile,
                 const std::filesystem::path& errFile);

/// `parent`/<this process's id>: parallel test processes never share files there.
std::filesystem::path processFolder(const std::filesystem::path& parent);

/// Removes `folder` when the test program ends.
class ScratchCleanup : public ::testing::Environment {
public:
    explicit ScratchCleanup(std::filesystem::path folder);
    void TearDown() override;

private:
    std::filesystem::path folder;
};

} // namespace support
