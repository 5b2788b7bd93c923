/*
 * Points descriptors 1 and 2 at one temporary file, so that text from C and C++ streams alike
 * lands there until restore() puts the saved descriptors back. The streams are flushed before each
 * switch, because buffered text goes wherever the descriptor points at the time of the flush.
 */
#include "OutputCapture.hpp"

#include "Errors.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace headless {

namespace {

void flushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace

OutputCapture::OutputCapture() {
    flushAll();
    std::FILE* file = std::tmpfile();
    if (!file)
        throw RunError(std::string("cannot create a temporary file: ") + std::strerror(errno));
    file_ = dup(fileno(file));
    std::fclose(file);
    savedStdout_ = dup(STDOUT_FILENO);
    savedStderr_ = dup(STDERR_FILENO);
    if (file_ < 0 || savedStdout_ < 0 || savedStderr_ < 0 || dup2(file_, STDOUT_FILENO) < 0 ||
        dup2(file_, STDERR_FILENO) < 0) {
        // Read before restore(), whose calls may change errno. restore() is called here because a
        // constructor that throws gets no destructor call.
        std::string reason = std::strerror(errno);
        restore();
        throw RunError("cannot capture the plug-in's messages: " + reason);
    }
}

OutputCapture::~OutputCapture() {
    restore();
}

void OutputCapture::restore() {
    flushAll();
    if (savedStdout_ >= 0) {
        dup2(savedStdout_, STDOUT_FILENO);
        close(savedStdout_);
        savedStdout_ = -1;
    }
    if (savedStderr_ >= 0) {
        dup2(savedStderr_, STDERR_FILENO);
        close(savedStderr_);
        savedStderr_ = -1;
    }
    if (file_ >= 0) {
        close(file_);
        file_ = -1;
    }
}

std::string OutputCapture::text() const {
    flushAll();
    std::string result;
    char buffer[8192];
    off_t offset = 0;
    ssize_t got = 0;
    // pread leaves the file offset alone, which the redirected descriptors share for their
    // writing.
    while ((got = pread(file_, buffer, sizeof buffer, offset)) > 0) {
        result.append(buffer, static_cast<size_t>(got));
        offset += got;
    }
    return result;
}

} // namespace headless
