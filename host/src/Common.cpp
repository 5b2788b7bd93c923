/*
 * Formats strings, writes log lines to stderr and draws random numbers. The random functions share
 * one generator, so the order of calls decides which value each of them gets.
 */
#include <logger.hpp>
#include <random.hpp>
#include <string.hpp>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <random>

namespace rack {

namespace string {

std::string f(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // A pass of vsnprintf uses up its argument list, so the measuring pass works on a copy and
    // args stays fresh for the writing pass.
    va_copy(copy, args);
    int size = std::vsnprintf(NULL, 0, format, copy);
    va_end(copy);
    std::string s;
    if (size > 0) {
        // One extra byte takes the terminating zero: for "abc" size is 3 and the buffer 4, and the
        // second resize trims it back to 3.
        s.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(&s[0], s.size(), format, args);
        s.resize(static_cast<size_t>(size));
    }
    va_end(args);
    return s;
}

} // namespace string

namespace logger {

namespace {

const char* levelName(Level level) {
    switch (level) {
    case DEBUG_LEVEL:
        return "debug";
    case INFO_LEVEL:
        return "info";
    case WARN_LEVEL:
        return "warn";
    case FATAL_LEVEL:
        return "fatal";
    }
    return "";
}

} // namespace

void log(Level level, const char* filename, int line, const char* format, ...) {
    static std::mutex mutex;
    // Held across the three writes, so that lines from different threads do not mix.
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "[%s %s:%d] ", levelName(level), filename, line);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
}

} // namespace logger

namespace random {

namespace {

// Seeded the same way every run, so that randomizing is reproducible in tests and runs.
std::mt19937& generator() {
    static std::mt19937 g(0x5eed);
    return g;
}

} // namespace

uint32_t u32() {
    return static_cast<uint32_t>(generator()());
}

float uniform() {
    return std::uniform_real_distribution<float>(0.f, 1.f)(generator());
}

float normal() {
    return std::normal_distribution<float>(0.f, 1.f)(generator());
}

} // namespace random

} // namespace rack
