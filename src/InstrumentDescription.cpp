/*
 * Turns the widget lines at the head of an instrument file into a list of control records and
 * answers questions about that list. A line's first word picks the control type and its defaults,
 * then the identifiers found on the line overwrite single fields, and the record is appended. Text
 * that does not parse as a number gives zero or leaves the default, without an error. Colour
 * components pass through one static array that outlives the call, so the order in which colours
 * are read affects the result. The remaining functions work on the finished list and leave it
 * unchanged.
 */
#include "InstrumentDescription.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

namespace {

// A line is a control when its type word contains one of these.
const char* const typeKeywords[] = {"slider",  "button", "checkbox", "groupbox", "form",
                                    "image",   "light",  "cvinput",  "cvoutput", "combobox",
                                    "cslider", "label",  "screw"};

// A Rack cable carries at most this many channels.
const int MAXIMUM_VOICES = 16;

// Alpha 0 makes this invisible; the constructor starts every colour field with it, so a colour
// that neither the type nor the line sets draws nothing.
NVGcolor noColour() {
    return nvgRGBA(0, 0, 0, 0);
}

// Only the low 8 bits of each component reach the colour: 256 is 0, -1 is 255.
NVGcolor colourOfComponents(const int* components) {
    return nvgRGBA(
        static_cast<unsigned char>(components[0]), static_cast<unsigned char>(components[1]),
        static_cast<unsigned char>(components[2]), static_cast<unsigned char>(components[3]));
}

// The items of `text` between runs of `separator`: empty items vanish, as with strtok, but
// without its hidden state.
std::vector<std::string> splitItems(const std::string& text, char separator) {
    std::vector<std::string> items;
    std::string::size_type start = text.find_first_not_of(separator);
    while (start != std::string::npos) {
        // `end` is npos for the last item, which substr takes as "to the end of the text"; the
        // same npos then stops the loop. For example ",a,,b," gives "a" and "b".
        std::string::size_type end = text.find(separator, start);
        items.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? end : text.find_first_not_of(separator, end);
    }
    return items;
}

// The text that follows the first `key` in `line` (the start of the line for an empty key), up
// to the next ")" or the end of the line.
std::string valueAfter(const std::string& line, const std::string& key) {
    std::string::size_type position = line.find(key);
    if (position == std::string::npos) {
        return std::string();
    }
    std::string rest = line.substr(position + key.size());
    return rest.substr(0, rest.find(')'));
}

void removeQuotes(std::string& text) {
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
}

// Lenient number conversions, like atof and atoi (leading blanks skipped, as much as forms a
// number, 0 when nothing does), but saturating where the number does not fit an int.
double toDouble(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

int truncateToInt(double number) {
    // Must come first: comparisons with NaN are false, so it would slip past both limits into a
    // cast that is undefined for it. strtod can produce NaN from the word "nan".
    if (std::isnan(number)) {
        return 0;
    }
    if (number >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (number <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    // The fraction is cut towards zero: 20.9 becomes 20 and -0.5 becomes 0.
    return static_cast<int>(number);
}

int toInt(const std::string& text) {
    // Reading stops at the first character that is no digit, so "12.7" gives 12. strtol clamps to
    // the range of long; the checks below narrow that to int where long is wider.
    long number = std::strtol(text.c_str(), nullptr, 10);
    if (number > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (number < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(number);
}

// The leading base-10 integer of `text`, as std::stoi reads it; false when the text does not
// start with one or it does not fit an int.
bool readWholeInt(const std::string& text, int& result) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    long number = std::strtol(start, &end, 10);
    // `end == start` means that no digits were read. The ERANGE test matters where long is no
    // wider than int: an overflow is clamped there to a value that passes both comparisons. On
    // failure `result` keeps what the caller put in it.
    if (end == start || errno == ERANGE || number > std::numeric_limits<int>::max() ||
        number < std::numeric_limits<int>::min()) {
        return false;
    }
    result = static_cast<int>(number);
    return true;
}

// A match anywhere in the word is enough, so "hslider" is accepted through "slider". The
// constructor compares whole words, so such a control is kept but has only the common defaults.
bool isAcceptedTypeWord(const std::string& typeWord) {
    for (const char* keyword : typeKeywords) {
        if (typeWord.find(keyword) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// text( drops the first and the last character of its value unread (normally the quotes).
void applyText(const std::string& line, VelloraControl& control) {
    // The caller has already found this key in the line; the sum below has no meaning if find
    // gives npos.
    const std::string key = " text(";
    std::string::size_type start = line.find(key) + key.size() + 1;
    std::string raw;
    if (start < line.size()) {
        std::string::size_type close = line.find(')', start);
        if (close == std::string::npos) {
            raw = line.substr(start);
        } else if (close > start) {
            // Ends one character before the ")" to leave out the closing quote. In text("Gain")
            // `start` is at G and `close` is 5 further on, so 4 characters are taken.
            raw = line.substr(start, close - 1 - start);
        }
    }
    removeQuotes(raw);

    // A single text replaces the type's default entry, if it has one, while a list is appended
    // with the blanks around each item trimmed.
    if (raw.find(',') == std::string::npos) {
        if (control.text.empty()) {
            control.text.push_back(raw);
        } else {
            control.text[0] = raw;
        }
    } else {
        for (const std::string& item : splitItems(raw, ',')) {
            control.text.push_back(VelloraParser::trim(item, " \t"));
        }
    }

    // Taken after the new items are in, since the count sets the maximum. The entries "Sine, Saw,
    // Square" give a combobox the range 0 to 3 and a cslider 0 to 1.
    float items = static_cast<float>(control.text.size());
    if (control.type == "combobox") {
        control.range = {0.0f, items, 0.0f, 1.0f, 1.0f};
    } else if (control.type == "cslider") {
        control.range = {0.0f, items < 2.0f ? 0.0f : items - 2.0f, 0.0f, 1.0f, 1.0f};
    }
}

void applyColour(const std::string& line, const char* name, NVGcolor& field) {
    // Without this test a missing colour would not keep its default: getColourFromText would
    // return the components of the colour read before. The "(" keeps " colour" from matching "
    // colour:0(", and the leading blank keeps it from matching " fontcolour(".
    if (line.find(std::string(name) + "(") != std::string::npos) {
        field = colourOfComponents(VelloraParser::getColourFromText(name, line));
    }
}

// Needs control.type to be set, because text( and poly( depend on it. The identifiers are handled
// in the order of this code, wherever they stand on the line, and the first occurrence of each
// counts.
void applyIdentifiers(const std::string& line, VelloraControl& control) {
    auto has = [&line](const char* key) { return line.find(key) != std::string::npos; };

    if (has(" text(")) {
        applyText(line, control);
    }
    if (has(" channel(")) {
        control.channel = VelloraParser::getParameter(line, " channel(");
    }
    if (has(" file(")) {
        control.file = VelloraParser::getParameter(line, " file(");
    }
    // This order, not the line's, decides which colour a short colour borrows from.
    applyColour(line, " colour", control.colour);
    applyColour(line, " outlinecolour", control.outlineColour);
    applyColour(line, " colour:0", control.colour0);
    applyColour(line, " colour:1", control.colour1);
    applyColour(line, " textcolour", control.textColour);
    applyColour(line, " trackercolour", control.trackerColour);
    applyColour(line, " fontcolour", control.fontColour);
    if (has(" bounds(")) {
        std::vector<std::string> items = splitItems(valueAfter(line, " bounds("), ',');
        // The second limit keeps the vector at its four elements. A short list changes only the
        // leading ones: bounds(10, 20) on a button leaves its width 80 and height 30.
        for (std::size_t i = 0; i < items.size() && i < control.bounds.size(); ++i) {
            control.bounds[i] = truncateToInt(toDouble(items[i]));
        }
    }
    if (has(" size(")) {
        int width = 0;
        // Goes through a temporary so that a size( without a usable number leaves the width at 0.
        if (readWholeInt(VelloraParser::getParameter(line, " size("), width)) {
            control.sizeWidth = width;
        }
    }
    // Handled after text(, so an explicit range( overrides, element by element, the range that
    // applyText derived from the number of entries.
    if (has(" range(")) {
        std::vector<std::string> items = splitItems(valueAfter(line, " range("), ',');
        for (std::size_t i = 0; i < items.size() && i < control.range.size(); ++i) {
            control.range[i] = static_cast<float>(toDouble(items[i]));
        }
    }
    if (has(" value(")) {
        control.value = static_cast<float>(toDouble(VelloraParser::getParameter(line, " value(")));
    }
    if (has(" corners(")) {
        // Text that is no number gives 0 here, not the default of 3.
        control.corners = toInt(VelloraParser::getParameter(line, " corners("));
    }
    if (has(" poly(") && (control.type == "cvinput" || control.type == "cvoutput")) {
        int voices = toInt(VelloraParser::getParameter(line, " poly("));
        control.polyAsked = voices;
        // At least 1, because 0 marks a port without poly(. Thus poly(40) gives 16 voices and
        // poly(0) gives 1, while polyAsked keeps 40 and 0.
        control.poly = std::max(1, std::min(voices, MAXIMUM_VOICES));
    }
    if (has(" voice(")) {
        control.voice = VelloraParser::getParameter(line, " voice(");
    }
}

} // namespace

// The initialisers hold the defaults common to all types, and the chain below overwrites what
// differs for an exact type word. The lists for bounds and range must keep 4 and 5 elements, as
// the identifier loops fill only the elements that exist.
VelloraControl::VelloraControl(std::string typeWord)
    : colour(noColour()), trackerColour(noColour()), outlineColour(noColour()),
      fontColour(noColour()), textColour(noColour()), colour0(noColour()),
      colour1(noColour()), bounds{0, 0, 100, 100}, range{0.0f, 1.0f, 0.0f, 1.0f, 0.01f},
      sizeWidth(0), corners(3), value(0.0f), isParameter(false), isLight(false), poly(0),
      polyAsked(0) {
    const std::vector<int> smallBounds = {0, 0, 80, 30};
    if (typeWord == "rslider") {
        colour = nvgRGBA(220, 220, 220, 255);
        trackerColour = nvgRGBA(0, 128, 0, 255);
        outlineColour = nvgRGBA(25, 25, 25, 255);
        textColour = nvgRGBA(255, 255, 255, 255);
        bounds = {0, 0, 80, 80};
        // Stays as the channel when the line has no channel(, which replaces it whole.
        channel = "rslider_";
        text = {""};
        isParameter = true;
    } else if (typeWord == "button") {
        fontColour = nvgRGBA(255, 255, 255, 255);
        textColour = nvgRGBA(255, 255, 255, 255);
        colour0 = nvgRGBA(20, 20, 20, 255);
        colour1 = nvgRGBA(30, 30, 30, 255);
        bounds = smallBounds;
        range = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
        channel = "button_";
        isParameter = true;
    } else if (typeWord == "checkbox") {
        fontColour = nvgRGBA(255, 255, 255, 255);
        textColour = nvgRGBA(255, 255, 255, 255);
        colour0 = nvgRGBA(20, 20, 20, 255);
        colour1 = nvgRGBA(147, 210, 0, 255);
        bounds = smallBounds;
        range = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
        channel = "checkbox_";
        text = {""};
        isParameter = true;
    } else if (typeWord == "label") {
        colour = nvgRGBA(255, 255, 255, 0);
        fontColour = nvgRGBA(255, 255, 255, 255);
        bounds = smallBounds;
        text = {""};
    } else if (typeWord == "combobox") {
        colour = nvgRGBA(20, 20, 20, 255);
        fontColour = nvgRGBA(0, 255, 0, 255);
        bounds = smallBounds;
        // Lasts only while the line has no text(. The text list starts empty here, so that its
        // size is the number of entries when applyText derives the range.
        range = {1.0f, 2.0f, 1.0f, 1.0f, 0.01f};
        channel = "combobox_";
        value = 1.0f;
        isParameter = true;
    } else if (typeWord == "groupbox") {
        colour = nvgRGBA(255, 255, 255, 0);
        outlineColour = nvgRGBA(255, 255, 255, 255);
        fontColour = nvgRGBA(255, 255, 255, 255);
        bounds = smallBounds;
        text = {"Groupbox"};
    } else if (typeWord == "image") {
        colour = nvgRGBA(255, 255, 255, 255);
        outlineColour = nvgRGBA(255, 255, 255, 255);
        bounds = smallBounds;
    } else if (typeWord == "light") {
        colour = nvgRGBA(255, 0, 0, 255);
        outlineColour = nvgRGBA(255, 255, 255, 255);
        bounds = smallBounds;
        isLight = true;
    } else if (typeWord == "form") {
        colour = nvgRGBA(20, 20, 20, 255);
    } else if (typeWord == "cvinput" || typeWord == "cvoutput") {
        colour = nvgRGBA(20, 20, 20, 255);
        outlineColour = nvgRGBA(180, 180, 180, 255);
        fontColour = nvgRGBA(0, 0, 0, 255);
        channel = typeWord + "_";
        text = {""};
    } else if (typeWord == "screw") {
        text = {""};
    }
}

std::vector<VelloraControl> VelloraParser::getVelloraControlVector(std::string fileName) {
    std::vector<VelloraControl> controls;
    std::ifstream file(fileName, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        // Tested before the comment check, and anywhere in the line, so a line starting with ";"
        // that contains "</" also ends the scan.
        if (line.find("</") != std::string::npos) {
            break;
        }
        if (line.find(';') == 0) {
            continue;
        }
        std::string::size_type blank = line.find(' ');
        // The type word must start in the first column: an indented line has its blank at 0 and
        // gives an empty word. A line without a blank is skipped too, even if it is just a type
        // word.
        std::string typeWord = blank == std::string::npos ? std::string() : line.substr(0, blank);
        if (typeWord.empty() || !isAcceptedTypeWord(typeWord)) {
            continue;
        }
        VelloraControl control(typeWord);
        // Must precede applyIdentifiers; with an empty type, poly( would be ignored and a combobox
        // would not get its range from its entries.
        control.type = typeWord;
        applyIdentifiers(line, control);
        controls.push_back(control);
    }
    return controls;
}

std::string VelloraParser::getParameter(std::string line, std::string identifier) {
    std::string value = valueAfter(line, identifier);
    // Only quotes go; blanks inside the parentheses stay part of the value.
    removeQuotes(value);
    return value;
}

std::string VelloraParser::trim(const std::string& str, const std::string& whitespace) {
    std::string::size_type first = str.find_first_not_of(whitespace);
    if (first == std::string::npos) {
        return std::string();
    }
    // Cannot be npos, since a character outside the set was found above.
    std::string::size_type last = str.find_last_not_of(whitespace);
    return str.substr(first, last - first + 1);
}

int* VelloraParser::getColourFromText(std::string identifier, std::string line) {
    // Never reset: a colour that gives fewer than four components takes the rest from the
    // colours read before it, in this or any earlier file.
    static int colourArray[4] = {255, 255, 255, 255};
    std::vector<std::string> items = splitItems(valueAfter(line, identifier + "("), ',');
    // With the array at its initial values, colour(10, 20, 30) gives 10, 20, 30, 255, and a
    // following fontcolour(5) gives 5, 20, 30, 255. Empty items vanish, so in "10,,30" the 30
    // lands in green.
    for (std::size_t k = 0; k < items.size() && k < 4; ++k) {
        colourArray[k] = truncateToInt(toDouble(items[k]));
    }
    return colourArray;
}

int VelloraParser::getNumberOfControlChannels(std::vector<VelloraControl> controls) {
    int count = 0;
    for (const VelloraControl& control : controls) {
        // Goes by the type word and not by the channel, so a label without channel( is counted. A
        // polyphonic port adds nothing, whatever its number of voices.
        if (control.type != "form" && control.type != "groupbox" && control.type != "cvinput" &&
            control.type != "cvoutput") {
            ++count;
        }
    }
    return count;
}

std::vector<std::string> VelloraParser::getChannelNames(const VelloraControl& control) {
    if (control.poly == 0) {
        return std::vector<std::string>(1, control.channel);
    }
    std::vector<std::string> names;
    // Voices are numbered from 1: "osc" with poly 3 gives osc1, osc2 and osc3, and with poly 1 it
    // gives osc1, not osc.
    for (int v = 1; v <= control.poly; ++v) {
        names.push_back(control.channel + std::to_string(v));
    }
    return names;
}

std::vector<std::string>
VelloraParser::getChannelCollisions(const std::vector<VelloraControl>& controls) {
    std::vector<std::string> collisions;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Two mono controls on one channel are therefore not reported, while two polyphonic ports
        // that share a name are reported from both sides.
        if (controls[i].poly == 0) {
            continue;
        }
        std::vector<std::string> numbered = getChannelNames(controls[i]);
        for (std::size_t v = 0; v < numbered.size(); ++v) {
            for (std::size_t j = 0; j < controls.size(); ++j) {
                std::vector<std::string> other = getChannelNames(controls[j]);
                // The control itself is left out because its own names would match each time.
                if (j == i || std::find(other.begin(), other.end(), numbered[v]) == other.end()) {
                    continue;
                }
                collisions.push_back("channel \"" + numbered[v] + "\" is voice " +
                                     std::to_string(v + 1) + " of the polyphonic " +
                                     controls[i].type + " \"" + controls[i].channel +
                                     "\" and also the channel of a " + controls[j].type);
            }
        }
    }
    return collisions;
}

std::string VelloraParser::getVoiceInstrument(const std::vector<VelloraControl>& controls) {
    for (const VelloraControl& control : controls) {
        // A form without voice() does not end the search, so a later form can still supply the
        // name.
        if (control.type == "form" && !control.voice.empty()) {
            return control.voice;
        }
    }
    return std::string();
}

std::vector<VelloraControl> VelloraParser::getAudioChannels(std::vector<VelloraControl> controls,
                                                            std::string type) {
    std::vector<VelloraControl> selected;
    for (const VelloraControl& control : controls) {
        // Whole words are compared here, unlike in the scanner, so an accepted word that merely
        // contains "cvinput" is not selected as one.
        if (control.type == type) {
            selected.push_back(control);
        }
    }
    return selected;
}
