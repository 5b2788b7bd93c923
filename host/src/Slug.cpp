/*
 * Checks and filters slugs through one shared character test, so whatever normalizeSlug returns
 * passes isSlugValid.
 */
#include "Slug.hpp"

#include <cctype>

namespace standin {

namespace {

bool isSlugCharacter(char c) {
    // Without the cast, a negative char would be undefined behaviour in std::isalnum.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

} // namespace

bool isSlugValid(const std::string& slug) {
    for (char c : slug) {
        if (!isSlugCharacter(c))
            return false;
    }
    // An empty slug gets here too and counts as valid.
    return true;
}

std::string normalizeSlug(const std::string& slug) {
    std::string s;
    for (char c : slug) {
        if (isSlugCharacter(c))
            s += c;
    }
    return s;
}

} // namespace standin
