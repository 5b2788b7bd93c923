// Log messages go to standard error with their level and origin.
#pragma once

#include <common.hpp>

// A macro, so that __FILE__ and __LINE__ give the place of the call. The ## drops the preceding
// comma when there are no arguments after the format.
#define DEBUG(format, ...)                                                                         \
    rack::logger::log(rack::logger::DEBUG_LEVEL, __FILE__, __LINE__, format, ##__VA_ARGS__)
#define INFO(format, ...)                                                                          \
    rack::logger::log(rack::logger::INFO_LEVEL, __FILE__, __LINE__, format, ##__VA_ARGS__)
#define WARN(format, ...)                                                                          \
    rack::logger::log(rack::logger::WARN_LEVEL, __FILE__, __LINE__, format, ##__VA_ARGS__)
#define FATAL(format, ...)                                                                         \
    rack::logger::log(rack::logger::FATAL_LEVEL, __FILE__, __LINE__, format, ##__VA_ARGS__)

namespace rack {
namespace logger {

// In rising order of severity, from 0 to 3.
enum Level { DEBUG_LEVEL, INFO_LEVEL, WARN_LEVEL, FATAL_LEVEL };

// The attribute lets the compiler check the arguments from the fifth on against the format, the
// fourth parameter; a std::string must be passed as c_str().
void log(Level level, const char* filename, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace logger
} // namespace rack
