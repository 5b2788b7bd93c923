#pragma once

#include <common.hpp>

#include <list>

namespace rack {
namespace system {

/** Whether the path names a folder (following symbolic links). */
bool isDirectory(const std::string& path);

/** The entries of a folder as paths ("path/name"), sorted; empty when it cannot be read. */
std::list<std::string> getEntries(const std::string& path);

} // namespace system
} // namespace rack
