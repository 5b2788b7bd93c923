/*
 * Answers directory queries through error codes, so a missing path gives false or an empty list
 * instead of an exception.
 */
#include <system.hpp>

#include <filesystem>
#include <list>

namespace rack {
namespace system {

bool isDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::list<std::string> getEntries(const std::string& path) {
    std::list<std::string> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
         it.increment(error))
        entries.push_back(path + "/" + it->path().filename().string());
    // Directory iteration has no specified order, so sorting makes the result repeatable.
    entries.sort();
    return entries;
}

} // namespace system
} // namespace rack
