// The two ways a command fails, told apart by their exit status.
#pragma once

#include <stdexcept>

namespace headless {

/// A command line that cannot be right: exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A folder, file or run that failed: exit status 1.
struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace headless
