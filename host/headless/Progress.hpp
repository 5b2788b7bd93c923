// A progress bar for long runs, drawn on a terminal and nowhere else.
#pragma once

#include <cstdint>

namespace headless {

class ProgressBar {
public:
    /// Draws on file descriptor fd, only if it is a terminal and `show` holds.
    ProgressBar(int64_t total, double rate, bool show, int fd);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    /// Clears the bar.
    ~ProgressBar();

    /// Frames done so far; redraws when the bar moved.
    void update(int64_t done);

private:
    int64_t total_;
    double rate_;
    int fd_;
    bool enabled_;
    int lastPercent_ = -1;
};

} // namespace headless
