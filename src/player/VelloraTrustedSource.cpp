#include "VelloraTrustedSource.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string readText(const std::string& path, size_t limit) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string whole = text.str();
    return whole.size() <= limit ? whole : std::string();
}

/// The file name of a patch's "path", for the copy of its text in our own folder: never a name
/// that would leave the folder.
std::string baseName(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() || name == "." || name == ".." ? std::string("Instrument.csd") : name;
}

} // namespace

VelloraTrustedSource::~VelloraTrustedSource() {
    removeCopy();
    if (!folder.empty())
        rmdir(folder.c_str());
}

void VelloraTrustedSource::removeCopy() {
    if (!copy.empty())
        std::remove(copy.c_str());
    copy.clear();
}

void VelloraTrustedSource::useFile(const std::string& path) {
    removeCopy();
    source_ = path;
    path_ = path;
    trusted_ = true;
    text_ = readText(source_, maxTextBytes);
}

void VelloraTrustedSource::useText(const std::string& text, const std::string& path) {
    if (folder.empty()) {
        char made[] = "/tmp/vellora-player-XXXXXX";
        if (mkdtemp(made))
            folder = made;
    }
    removeCopy();
    path_ = path;
    text_ = text;
    copy = folder + "/" + baseName(path);
    source_ = copy;
    std::ofstream file(copy, std::ios::binary);
    file << text;
    trusted_ = false;
}

bool VelloraTrustedSource::consent() {
    if (trusted_ || source_.empty())
        return false;
    trusted_ = true;
    return true;
}

void VelloraTrustedSource::rereadText() {
    text_ = readText(source_, maxTextBytes);
}
