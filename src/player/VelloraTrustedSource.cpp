#include "VelloraTrustedSource.hpp"
#include "../SystemDifferences.hpp"
#include "../plugin.hpp"

#include <cstdio>

namespace {

/// The file name of a patch's "path", for the copy of its text in our own folder: never a name
/// that would leave the folder.
std::string baseName(const std::string& path) {
    std::string::size_type slash = velloraLastSeparator(path);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() || name == "." || name == ".." ? std::string("Instrument.csd") : name;
}

/// A folder of this player's own inside Rack's user folder: the user's, not the machine's, and
/// unique among the players of all running Racks. "" when it cannot be made.
std::string makeFolder() {
    const std::string parent = asset::user("VelloraPlayer");
    velloraMakeFolder(asset::user(""));
    velloraMakeFolder(parent);
    return velloraMakeUniqueFolder(parent + "/patch-text-");
}

} // namespace

VelloraTrustedSource::~VelloraTrustedSource() {
    removeCopy();
    if (!folder.empty())
        velloraRemoveFolder(folder);
}

void VelloraTrustedSource::removeCopy() {
    if (!copy.empty())
        velloraRemoveFile(copy);
    copy.clear();
}

void VelloraTrustedSource::useFile(const std::string& path) {
    removeCopy();
    source_ = path;
    path_ = path;
    trusted_ = true;
    text_.clear();
}

void VelloraTrustedSource::useUntrustedFile(const std::string& path) {
    useFile(path);
    trusted_ = false;
}

void VelloraTrustedSource::useText(const std::string& text, const std::string& path) {
    if (folder.empty())
        folder = makeFolder();
    removeCopy();
    path_ = path;
    text_ = text;
    trusted_ = false;
    // Without a folder of our own there is nothing to run, and nothing is written elsewhere.
    source_.clear();
    if (folder.empty())
        return;
    copy = folder + "/" + baseName(path);
    source_ = copy;
    FILE* file = velloraOpenFile(copy, "wb");
    if (!file)
        return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

bool VelloraTrustedSource::consent() {
    if (trusted_ || source_.empty())
        return false;
    trusted_ = true;
    return true;
}

