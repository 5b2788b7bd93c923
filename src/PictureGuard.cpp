#include "PictureGuard.hpp"
#include "BoundedFile.hpp"
#include "PanelLimits.hpp"

#include <cctype>
#include <vector>

namespace {

/// Counts as NanoSVG's XML scanner sees the text: a tag runs from "<" to the next ">", quotes or
/// not, and a tag that starts with "</" closes one.
struct PictureCounts {
    size_t numbers = 0;
    size_t elements = 0;
    size_t deepest = 0;
};

PictureCounts countPicture(const std::string& text) {
    PictureCounts counts;
    size_t depth = 0;
    bool inNumber = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (digit && !inNumber)
            ++counts.numbers;
        inNumber = digit;
        if (c != '<')
            continue;
        ++counts.elements;
        size_t end = text.find('>', i + 1);
        if (end == std::string::npos)
            break;
        const char first = i + 1 < text.size() ? text[i + 1] : '\0';
        if (first == '/') {
            if (depth > 0)
                --depth;
        } else if (first != '?' && first != '!' && text[end - 1] != '/') {
            ++depth;
            if (depth > counts.deepest)
                counts.deepest = depth;
        }
    }
    return counts;
}

} // namespace

bool velloraPictureWithinLimits(const std::string& text, std::string* problem) {
    const PictureCounts counts = countPicture(text);
    std::string why;
    if (counts.numbers > VELLORA_MAX_PICTURE_NUMBERS)
        why = "holds more than " + std::to_string(VELLORA_MAX_PICTURE_NUMBERS) + " numbers";
    else if (counts.elements > VELLORA_MAX_PICTURE_ELEMENTS)
        why = "holds more than " + std::to_string(VELLORA_MAX_PICTURE_ELEMENTS) + " elements";
    else if (counts.deepest > VELLORA_MAX_PICTURE_DEPTH)
        why = "nests elements more than " + std::to_string(VELLORA_MAX_PICTURE_DEPTH) + " deep";
    if (problem)
        *problem = why;
    return why.empty();
}

NSVGimage* velloraReadPicture(const std::string& path, float dpi, std::string* problem) {
    if (problem)
        problem->clear();
    std::string text;
    VelloraReadStatus status = velloraReadFile(path, VELLORA_MAX_PICTURE_BYTES, text);
    if (status != VELLORA_READ_OK) {
        // A missing picture is the placeholder's ordinary case, nothing to warn about.
        if (problem && status != VELLORA_READ_MISSING)
            *problem = velloraReadProblem(status, VELLORA_MAX_PICTURE_BYTES);
        return NULL;
    }
    if (!velloraPictureWithinLimits(text, problem))
        return NULL;
    // NanoSVG writes into the text it parses, and wants it terminated.
    std::vector<char> writable(text.begin(), text.end());
    writable.push_back('\0');
    return nsvgParse(writable.data(), "px", dpi);
}
