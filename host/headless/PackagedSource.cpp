/*
 * Traces an instrument file back to the file it was copied from, through a side file that holds
 * the source's path. The lookups build on each other: first the recorded path, then the same path
 * only while both files match byte for byte, then a phrase for messages that falls back to the
 * instrument's own path.
 */
#include "PackagedSource.hpp"

#include <fstream>
#include <sstream>

namespace headless {

namespace {

bool readText(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    *text = bytes.str();
    return true;
}

} // namespace

std::string recordedSource(const std::string& instrument) {
    std::string source;
    if (!readText(instrument + ".source", &source))
        return "";
    // Only line ends are stripped, so a path that ends in a space stays intact.
    while (!source.empty() && (source.back() == '\n' || source.back() == '\r'))
        source.pop_back();
    return !source.empty() && std::ifstream(source) ? source : "";
}

std::string packagedSource(const std::string& instrument) {
    const std::string source = recordedSource(instrument);
    std::string copy, original;
    // A source edited since is not what the copy holds.
    if (source.empty() || !readText(instrument, &copy) || !readText(source, &original) ||
        copy != original)
        return "";
    return source;
}

std::string describeInstrument(const std::string& instrument) {
    const std::string source = packagedSource(instrument);
    return source.empty() ? instrument : source + " (packaged as " + instrument + ")";
}

} // namespace headless
