#pragma once

#include <common.hpp>

namespace rack {
namespace string {

/** Formats like printf into a new string. */
std::string f(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace string
} // namespace rack
