/*
 * Checks the values written on a widget line against what the reader made of them, and searches
 * the orchestra for channel names. checkWidgetLine rests on identifierOpening, writtenValue and
 * items, which cut the raw line into identifiers and comma-separated values, so that warnings can
 * quote the author's text. unknownTypeReason, panelWidthWarning and sameSpotWarnings each cover
 * one other kind of mistake. orchestraCode has to run before orchestraUsesChannel, which knows
 * strings but not comments. Nothing here keeps state: each function returns its warnings, or an
 * empty string when there is none.
 */
#include "LineChecks.hpp"

#include "Numbers.hpp"

#include <cctype>
#include <cmath>
#include <sstream>
#include <sys/stat.h>

namespace headless {

namespace {

std::string lineWarning(int line, const std::string& text) {
    return "line " + std::to_string(line) + ": " + text;
}

// Strips blanks and tabs only; a carriage return or other control byte stays in the value.
std::string trimmed(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// Where identifier's "(" follows a blank in line, outside quotes; npos when it does not.
std::string::size_type identifierOpening(const std::string& line, const std::string& identifier) {
    // The blank is part of the key, so an identifier at the start of the line or glued to other
    // text is not found.
    const std::string key = " " + identifier + "(";
    bool quoted = false;
    for (std::string::size_type p = 0; p < line.size(); p++) {
        if (line[p] == '"')
            quoted = !quoted;
        // The result is the index of the "(" and not of the name: in "button bounds(1,2,3,4)" the
        // key starts at 6 and is 8 long, so 13 is returned. Only the first occurrence counts.
        if (!quoted && line.compare(p, key.size(), key) == 0)
            return p + key.size() - 1;
    }
    return std::string::npos;
}

/// The text inside identifier's parentheses, as written; false when it does not occur.
bool writtenValue(const std::string& line, const std::string& identifier, std::string* value) {
    const std::string::size_type open = identifierOpening(line, identifier);
    if (open == std::string::npos)
        return false;
    // Without a ")" the value runs to the end of the line. On false the caller's string is left as
    // it was.
    const std::string::size_type close = line.find(')', open);
    *value = line.substr(open + 1, close == std::string::npos ? close : close - open - 1);
    return true;
}

// Empty items are kept, so "1,,3" gives three and an empty text gives one. The counts in
// checkWidgetLine therefore follow the commas.
std::vector<std::string> items(const std::string& text) {
    std::vector<std::string> result;
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type comma = text.find(',', start);
        result.push_back(
            trimmed(text.substr(start, comma == std::string::npos ? comma : comma - start)));
        if (comma == std::string::npos)
            return result;
        start = comma + 1;
    }
}

/// "a comma is missing between 20 and 30" for an item that holds two numbers.
std::string missingComma(const std::string& identifier, const std::string& value) {
    for (const std::string& item : items(value)) {
        // Items are already trimmed, so a blank found here lies between two pieces of text. For
        // "10,20 30,40" the second item is "20 30", which gives "between 20 and 30".
        const std::string::size_type blank = item.find_first_of(" \t");
        if (blank == std::string::npos)
            continue;
        const std::string first = item.substr(0, blank);
        const std::string second = trimmed(item.substr(blank));
        double ignored;
        // Only a leading number is taken as a sign of a lost comma; the first such item ends the
        // search, so a value gets one message at most.
        if (parseNumber(first, &ignored))
            return identifier + "(" + value + "): a comma is missing between " + first + " and " +
                   second.substr(0, second.find_first_of(" \t"));
    }
    return "";
}

// The identifiers checked for closing and for commas; text, channel, file and voice are left out,
// since blanks inside a name or caption are no missing comma.
const char* const numberIdentifiers[] = {
    "bounds",        "range",      "colour", "outlinecolour", "colour:0", "colour:1", "textcolour",
    "trackercolour", "fontcolour", "size",   "value",         "corners",  "poly"};
const char* const colourIdentifiers[] = {"colour",     "outlinecolour", "colour:0",  "colour:1",
                                         "textcolour", "trackercolour", "fontcolour"};

// A folder of that name does not count, only a regular file or a link to one.
bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Used for type words and for the edges of names in the orchestra; ':' is not included here.
bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

std::vector<std::string> checkWidgetLine(int lineNumber, const std::string& line,
                                         const VelloraControl& control, const std::string& folder) {
    std::vector<std::string> warnings;
    // Every message gets its "line N: " prefix here, which inspectInstrument later parses to sort
    // the warnings.
    auto warn = [&](const std::string& text) { warnings.push_back(lineWarning(lineNumber, text)); };

    // An identifier whose "(" is never closed takes the rest of the line as its value.
    for (const char* identifier : numberIdentifiers) {
        const std::string::size_type open = identifierOpening(line, identifier);
        if (open == std::string::npos)
            continue;
        const std::string::size_type close = line.find(')', open);
        // A second "(" before the next ")" also shows a missing one: in "bounds(1,2,3,4
        // channel("a")" the first ")" belongs to channel.
        const std::string::size_type next = line.find('(', open + 1);
        if (close == std::string::npos || (next != std::string::npos && next < close))
            warn(std::string(identifier) + "(" + " is not closed: a \")\" is missing");
    }

    // Shared by the checks below; each reads it only after writtenValue has returned true and
    // filled it.
    std::string value;
    for (const char* identifier : numberIdentifiers)
        if (writtenValue(line, identifier, &value)) {
            const std::string missing = missingComma(identifier, value);
            if (!missing.empty())
                warn(missing);
        }

    // A form is exempt because its width comes from size() and its bounds are not used.
    if (control.type != "form" && writtenValue(line, "bounds", &value) && items(value).size() != 4)
        warn("bounds(" + value + ") has " + std::to_string(items(value).size()) +
             " values: it wants x, y, width and height");
    // Three to five values pass, as the skew and the increment may be left out.
    if (writtenValue(line, "range", &value) && (items(value).size() < 3 || items(value).size() > 5))
        warn("range(" + value + ") has " + std::to_string(items(value).size()) +
             " values: it wants min, max and default, then optionally a skew and an increment");

    for (const char* identifier : colourIdentifiers) {
        if (!writtenValue(line, identifier, &value))
            continue;
        for (const std::string& item : items(value)) {
            double component;
            // Items that are no number are passed over. With colour(300,0,0) the first item is
            // reported; its lowest 8 bits are 44.
            if (parseNumber(item, &component) && (component < 0 || component > 255)) {
                warn(std::string(identifier) + "(" + value + "): " + item +
                     " is outside 0 to 255 (only its lowest 8 bits count)");
                // One warning for each identifier is enough, as it already quotes the whole value.
                break;
            }
        }
    }

    // Only a value( that is really written is compared, so a record's value that the author never
    // set raises nothing. With range(0,1,0.5) and value(0.2) the two numbers named are 0.2 and
    // 0.5.
    if (control.isParameter && identifierOpening(line, "value") != std::string::npos &&
        control.value != control.range[2]) {
        std::ostringstream text;
        text << "value(" << control.value << ") differs from the range's default "
             << control.range[2] << ": the channel reads " << control.value
             << " for the first control period, then the parameter's " << control.range[2];
        warn(text.str());
    }

    if (control.type == "image" && !control.file.empty()) {
        const std::string& file = control.file;
        // An absolute path is tried as it stands, a relative one first in the instrument's folder
        // and then in its parent. The test for an empty name above makes file[0] valid.
        const bool found =
            file[0] == '/' ? fileExists(file)
                           : fileExists(folder + "/" + file) || fileExists(folder + "/../" + file);
        if (!found)
            warn("image file \"" + file +
                 "\" is found neither beside the instrument nor in the "
                 "folder above it: the panel draws nothing there");
    }
    return warnings;
}

std::string unknownTypeReason(const std::string& line, const std::string& typeWord) {
    // Called only for lines that skippedLineReason had nothing to say about, so the type is not
    // close to a known one.
    if (typeWord.empty() || !std::isalpha(static_cast<unsigned char>(typeWord[0])))
        return "";
    // A tag, an assignment or anything else with a sign in its first word is not taken for a
    // widget.
    for (char c : typeWord)
        if (!isWordCharacter(c))
            return "";
    // Ordinary text can also start with a plain word, so one of these identifiers must follow as
    // evidence: "knob bounds(1,2,3,4)" is reported, "knob is here" is not.
    for (const char* identifier : {"bounds", "channel", "text", "range", "colour"})
        if (identifierOpening(line, identifier) != std::string::npos)
            return "\"" + typeWord +
                   "\" is no type word, so the line is skipped; the types are rslider, button, "
                   "checkbox, combobox, label, groupbox, image, light, cvinput, cvoutput, screw "
                   "and form";
    return "";
}

std::string panelWidthWarning(int lineNumber, int width) {
    // 100 HP; and the runner's PNGs end at 32767 pixels, 2 per unit by default.
    const int widest = 1500;
    // A width of exactly 1500 still passes. The second limit, 16383, is the last width that fits
    // at 2 pixels per unit: 16383 x 2 = 32766, while 16384 x 2 = 32768 is over 32767.
    if (width <= widest)
        return "";
    return lineWarning(lineNumber,
                       "the panel is " + std::to_string(width) + " units wide, over 100 HP (" +
                           std::to_string(widest) + "): too wide for a rack row" +
                           (width > 16383 ? ", and for rack-headless to draw at zoom 2" : ""));
}

// controls and lines run in parallel: lines[i] is the line that gave controls[i], so both must
// have the same length.
std::vector<std::string> sameSpotWarnings(const std::vector<VelloraControl>& controls,
                                          const std::vector<int>& lines) {
    std::vector<std::string> warnings;
    for (size_t i = 0; i < controls.size(); i++) {
        if (controls[i].type == "form")
            continue;
        // Compares with earlier controls only, so a pair is reported once, at the later line. Only
        // the corner counts, not the size.
        for (size_t j = 0; j < i; j++) {
            if (controls[j].type == "form" || controls[j].bounds[0] != controls[i].bounds[0] ||
                controls[j].bounds[1] != controls[i].bounds[1])
                continue;
            warnings.push_back(lineWarning(
                lines[i], controls[i].type + " at " + std::to_string(controls[i].bounds[0]) + "," +
                              std::to_string(controls[i].bounds[1]) +
                              " is on the same spot as line " + std::to_string(lines[j]) + " (" +
                              controls[j].type + ")"));
            // Stops at the first match: of three controls on one spot, the second and the third
            // both name the first.
            break;
        }
    }
    return warnings;
}

std::string orchestraCode(const std::string& text) {
    std::string::size_type from = text.find("<CsInstruments>");
    std::string::size_type to = text.find("</CsInstruments>");
    std::string orchestra = text;
    // 15 is the length of "<CsInstruments>". If either tag is missing or they are in the wrong
    // order, the whole text is used.
    if (from != std::string::npos && to != std::string::npos && to > from)
        orchestra = text.substr(from + 15, to - from - 15);

    std::string code;
    bool quoted = false;
    for (std::string::size_type p = 0; p < orchestra.size(); p++) {
        const char c = orchestra[p];
        // Strings are copied unchanged, so a "//" or ";" inside one starts no comment.
        if (quoted) {
            code += c;
            // The escaped character is copied together with its backslash, so \" does not end the
            // string. A line end does, which confines an unclosed quote to its own line.
            if (c == '\\' && p + 1 < orchestra.size())
                code += orchestra[++p];
            else if (c == '"' || c == '\n')
                quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
            code += c;
        } else if (c == ';' || orchestra.compare(p, 2, "//") == 0) {
            // Jumps to the line end and writes it back, so the code of the next line stays
            // separate. A comment that runs to the end of the text ends the loop.
            p = orchestra.find('\n', p);
            if (p == std::string::npos)
                break;
            code += '\n';
        } else if (orchestra.compare(p, 2, "/*") == 0) {
            p = orchestra.find("*/", p + 2);
            if (p == std::string::npos)
                break;
            p++;
            code += ' ';
        } else {
            code += c;
        }
    }
    return code;
}

// Finds the channel either as a whole string or as a bare word. It expects comments already
// removed and a channel name that is not empty.
bool orchestraUsesChannel(const std::string& orchestra, const std::string& channel, bool poly) {
    bool quoted = false;
    std::string::size_type stringStart = 0;
    for (std::string::size_type p = 0; p < orchestra.size(); p++) {
        const char c = orchestra[p];
        if (quoted) {
            // Steps over the escaped character, so an escaped quote does not end the string.
            if (c == '\\') {
                p++;
            } else if (c == '"' || c == '\n') {
                // The text between the quotes must equal the name. For a polyphonic port a format
                // also counts: channel "cv" matches "cv%d", because the name is followed directly
                // by '%'.
                const std::string literal = orchestra.substr(stringStart, p - stringStart);
                if (literal == channel ||
                    (poly && literal.compare(0, channel.size(), channel) == 0 &&
                     literal.size() > channel.size() && literal[channel.size()] == '%'))
                    return true;
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            stringStart = p + 1;
            continue;
        }
        // Outside strings the name must stand alone: "gain" is not found in "kgain" or "gain2".
        // The length is tested before the character behind is read, so a name at the very end is
        // accepted.
        if (orchestra.compare(p, channel.size(), channel) == 0 &&
            (p == 0 || !isWordCharacter(orchestra[p - 1])) &&
            (p + channel.size() >= orchestra.size() ||
             !isWordCharacter(orchestra[p + channel.size()])))
            return true;
    }
    return false;
}

} // namespace headless
