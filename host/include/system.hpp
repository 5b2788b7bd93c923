#pragma once

#include <common.hpp>

namespace rack {
namespace system {

/** Whether the path names a folder (following symbolic links). */
bool isDirectory(const std::string& path);

} // namespace system
} // namespace rack
