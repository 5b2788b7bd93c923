/*
 * Copies text byte by byte, replacing four characters with entities; the single pass means that
 * the ampersand of an entity just written is not escaped again.
 */
#include "Markup.hpp"

namespace headless {

std::string escapeMarkup(const std::string& text) {
    std::string result;
    for (char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace headless
