// rack-headless watch: runs an instrument again each time its author saves it.
#pragma once

#include "Arguments.hpp"

#include <string>
#include <vector>

namespace headless {

/// Seconds a run may take beyond its --seconds before it counts as hung and is stopped.
constexpr double hungRunMargin = 10.0;

/// Runs `rack-headless run` with runArguments (the command line after "run") in a child process,
/// shows its summary or its errors, and does it again after every save of the folder's
/// instrument file or of a picture it names, until SIGINT or SIGTERM. Returns the exit status:
/// 0 when stopped so. Throws RunError when the folder holds no instrument to watch.
int watchCommand(const Options& options, const std::vector<std::string>& runArguments);

} // namespace headless
