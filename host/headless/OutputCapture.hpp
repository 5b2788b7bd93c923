// Keeps the plug-in's and Csound's messages out of the summary.
#pragma once

#include <string>

namespace headless {

/// While it lives, standard output and standard error (the file descriptors, so that libraries
/// are caught too) go into a temporary file.
class OutputCapture {
public:
    /// Throws RunError when the descriptors cannot be redirected.
    OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    /// Restores both descriptors.
    ~OutputCapture();

    /// Everything written so far.
    std::string text() const;
    /// The terminal's (or whatever it was) standard error, for a progress bar.
    int originalStderr() const { return savedStderr_; }

private:
    void restore();

    int file_ = -1;
    int savedStdout_ = -1;
    int savedStderr_ = -1;
};

} // namespace headless
