#include <system.hpp>

#include <filesystem>

namespace rack {
namespace system {

bool isDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace system
} // namespace rack
