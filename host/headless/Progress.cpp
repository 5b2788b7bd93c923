/*
 * Redraws one terminal line in place by starting each write with a carriage return. Whether to
 * draw is decided once, on construction; after that, updates write only when the whole percentage
 * changes, and the destructor blanks the line if one was drawn.
 */
#include "Progress.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace headless {

namespace {

constexpr int barWidth = 40;

// A write may take only part of the text, so the rest is sent again; an error silently drops it.
void writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written <= 0)
            return;
        data += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace

ProgressBar::ProgressBar(int64_t total, double rate, bool show, int fd)
    : total_(total), rate_(rate), fd_(fd), enabled_(show && total > 0 && isatty(fd)) {}

ProgressBar::~ProgressBar() {
    if (enabled_ && lastPercent_ >= 0)
        writeAll(fd_, "\r" + std::string(barWidth + 32, ' ') + "\r");
}

void ProgressBar::update(int64_t done) {
    if (!enabled_)
        return;
    int percent = static_cast<int>(done * 100 / total_);
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    // 50 percent fills 20 of the 40 places.
    int filled = percent * barWidth / 100;
    char times[64];
    std::snprintf(times, sizeof times, "] %3d%%  %.1f / %.1f s", percent, done / rate_,
                  total_ / rate_);
    writeAll(fd_, "\r[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + times);
}

} // namespace headless
