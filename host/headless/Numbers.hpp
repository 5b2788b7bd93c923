// Numbers as the command line writes them.
#pragma once

#include <string>

namespace headless {

/// Reads the whole of `text` as a finite number; false (and `value` untouched) for anything else,
/// including leading blanks, trailing characters and values out of range.
bool parseNumber(const std::string& text, double* value);

} // namespace headless
