/*
 * Lays out a plain panel from the channels an orchestra declares, and finds by text search those
 * it reads without declaring. velloraDefaultPanel first settles the width and the column counts,
 * then places title, knobs and lights with the same cell sizes that the fit test used.
 * velloraUndeclaredChannelReads cuts the text down to the orchestra, strips its comments and runs
 * two regular expressions over the rest; velloraUndeclaredHeading words such a list of names for
 * the user.
 */
#include "VelloraDefaultPanel.hpp"
#include "../PanelLimits.hpp"
#include "VelloraPlayerInstance.hpp"

#include <algorithm>
#include <regex>

namespace {

const int PANEL_HEIGHT = 380;
/// Below the title.
const int TOP = 28;
const int TITLE_TOP = 6;
const int TITLE_HEIGHT = 16;
/// A knob's cell: the dial with its name under it.
const int KNOB_WIDTH = 44;
const int KNOB_HEIGHT = 62;
const int KNOB_PITCH = 60;
/// A light's cell: the disc with its name under it.
const int LIGHT_SIZE = 14;
const int LIGHT_PITCH = 40;
// Holds the disc, a gap of 2 and the name, 14 + 2 + 12 = 28, and leaves 6 before the next row.
const int LIGHT_HEIGHT = 34;
const int NAME_HEIGHT = 12;

// Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
// "/a/bass.csd" becomes "bass", while a file called just ".csd" keeps its name, so the title is
// not left empty.
std::string titleOf(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".csd") == 0)
        name.resize(name.size() - 4);
    return name;
}

VelloraControl labelAt(const std::string& text, int x, int y, int width, int height) {
    VelloraControl label("label");
    label.type = "label";
    label.text = {text};
    label.bounds = {x, y, width, height};
    return label;
}

/// The orchestra's code without its comments, string literals kept.
std::string withoutComments(const std::string& text) {
    std::string code;
    code.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Copied in one piece, so that a ; or // inside a string does not start a comment. A
        // string left open ends with its line.
        if (c == '"') {
            const size_t end = text.find_first_of("\"\n", i + 1);
            const size_t stop = end == std::string::npos ? text.size() : end + 1;
            code.append(text, i, stop - i);
            i = stop - 1;
        } else if (c == ';' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            // Stops one short of the newline: the loop's ++i then lands on it and copies it, which
            // keeps the lines apart.
            i = std::min(text.find('\n', i), text.size()) - 1;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            // Leaves i on the closing slash for ++i to step over. A comment that is never closed
            // swallows the rest.
            i = end == std::string::npos ? text.size() : end + 1;
        } else {
            code += c;
        }
    }
    return code;
}

/// The orchestra of a .csd file: what lies inside <CsInstruments>, or all of it without one.
std::string orchestraOf(const std::string& text) {
    const size_t start = text.find("<CsInstruments>");
    if (start == std::string::npos)
        return text;
    // Without a closing tag the orchestra runs to the end of the text. The opening tag stays in
    // the result, where neither regular expression matches it.
    const size_t end = text.find("</CsInstruments>", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void addOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

} // namespace

std::vector<VelloraControl> velloraDefaultPanel(const std::string& path,
                                                const std::vector<VelloraDeclaredChannel>& channels,
                                                int footRoom, int* width) {
    std::vector<const VelloraDeclaredChannel*> knobs;
    std::vector<const VelloraDeclaredChannel*> lights;
    for (const VelloraDeclaredChannel& channel : channels)
        (channel.input ? knobs : lights).push_back(&channel);

    // Knob rows from the top, light rows under them; a column more while they do not fit. Those
    // past the player's pool find no slot (the notice lists them) and take no room.
    const size_t shownKnobs = std::min(knobs.size(), (size_t)PLAYER_PARAMETERS);
    const size_t shownLights = std::min(lights.size(), (size_t)PLAYER_LIGHTS);
    // At least one column, since a width below one pitch would give 0 and rows() divides by it.
    int knobColumns = std::max(1, *width / KNOB_PITCH);
    int lightColumns = std::max(1, *width / LIGHT_PITCH);
    // Rounds up: 7 knobs in 3 columns take (7 + 2) / 3 = 3 rows, and no knobs take none.
    const auto rows = [](size_t count, int columns) {
        return ((int)count + columns - 1) / columns;
    };
    // Captures by reference, so each call sees the column counts that the loop below has just
    // changed.
    const auto heightOf = [&]() {
        return rows(shownKnobs, knobColumns) * KNOB_HEIGHT +
               rows(shownLights, lightColumns) * LIGHT_HEIGHT;
    };
    const int room = (int)PANEL_HEIGHT - footRoom - TOP;
    // With no foot room, 352 units are free: 12 shown knobs at width 120 make 6 rows of 62, or
    // 372, so the panel grows to 180, where 4 rows need 248. At the width limit the loop ends even
    // if the controls still do not fit.
    while (heightOf() > room && *width + KNOB_PITCH <= VELLORA_MAX_PANEL_UNITS) {
        *width += KNOB_PITCH;
        knobColumns = *width / KNOB_PITCH;
        lightColumns = *width / LIGHT_PITCH;
    }

    std::vector<VelloraControl> controls;
    controls.push_back(labelAt(titleOf(path), 0, TITLE_TOP, *width, TITLE_HEIGHT));
    // Shares the leftover width among the columns: 130 units with 2 columns give a pitch of 65,
    // not 60, and the first dial starts at (65 - 44) / 2, cut to 10.
    const float knobPitch = (float)*width / (float)knobColumns;
    for (size_t i = 0; i < knobs.size(); ++i) {
        const VelloraDeclaredChannel& channel = *knobs[i];
        VelloraControl knob("rslider");
        knob.type = "rslider";
        knob.channel = channel.name;
        knob.text = {channel.name};
        const int column = (int)i % knobColumns;
        knob.bounds = {(int)(knobPitch * column + (knobPitch - KNOB_WIDTH) / 2),
                       TOP + (int)i / knobColumns * KNOB_HEIGHT, KNOB_WIDTH, KNOB_HEIGHT};
        const float low = (float)channel.minimum;
        const float high = (float)channel.maximum;
        // A default outside the declared range moves to the nearer end: 5 in a range of 0 to 1
        // starts at 1.
        const float start = std::min(high, std::max(low, (float)channel.defaultValue));
        knob.range = {low, high, start, 1.f, channel.integer ? 1.f : 0.01f};
        knob.value = start;
        controls.push_back(knob);
    }
    // Counts only the knobs that heightOf counted, so the lights start where the fit test assumed.
    const int lightsTop = TOP + rows(shownKnobs, knobColumns) * KNOB_HEIGHT;
    const float lightPitch = (float)*width / (float)lightColumns;
    for (size_t i = 0; i < lights.size(); ++i) {
        VelloraControl light("light");
        light.type = "light";
        light.channel = lights[i]->name;
        const int x = (int)(lightPitch * ((int)i % lightColumns));
        const int y = lightsTop + (int)i / lightColumns * LIGHT_HEIGHT;
        // Centres the disc in its cell, 13 units in for a pitch of 40; the name below spans the
        // whole cell.
        light.bounds = {x + ((int)lightPitch - LIGHT_SIZE) / 2, y, LIGHT_SIZE, LIGHT_SIZE};
        controls.push_back(light);
        controls.push_back(
            labelAt(lights[i]->name, x, y + LIGHT_SIZE + 2, (int)lightPitch, NAME_HEIGHT));
    }
    return controls;
}

std::vector<std::string> velloraUndeclaredChannelReads(const std::string& text,
                                                       const std::vector<std::string>& declared) {
    // Needs a variable that outlives both loops, because the match iterators point into it.
    const std::string code = withoutComments(orchestraOf(text));
    // chn_k "name", ... or chnexport; reads: kname chnget "name" (i or k, global or not), and
    // the functional forms chnget:k("name") and invalue("name").
    static const std::regex declaration("\\b(chn_k|chnexport)\\b\\s*\\(?\\s*\"([^\"]*)\"");
    // The name is group 1 here, as the other groups do not capture, but group 2 in `declaration`.
    // A result starting with a, as in asig chnget "x", does not match.
    static const std::regex read("(?:\\bg?[ik]\\w*\\s+(?:chnget[ik]?|invalue)\\s+|\\b(?:chnget|"
                                 "invalue)(?::[ik])?\\s*\\(\\s*)"
                                 "\"([^\"]*)\"");
    std::vector<std::string> known = declared;
    // Gathers every declaration before looking at the reads, so a chn_k further down the orchestra
    // still counts.
    for (std::sregex_iterator it(code.begin(), code.end(), declaration), end; it != end; ++it)
        known.push_back((*it)[2].str());
    std::vector<std::string> undeclared;
    for (std::sregex_iterator it(code.begin(), code.end(), read), end; it != end; ++it) {
        const std::string name = (*it)[1].str();
        if (!name.empty() && std::find(known.begin(), known.end(), name) == known.end())
            addOnce(undeclared, name);
    }
    return undeclared;
}

std::string velloraUndeclaredHeading(const std::vector<std::string>& names) {
    std::string heading = "No knob for";
    for (size_t i = 0; i < names.size(); ++i)
        heading += (i ? ", \"" : " \"") + names[i] + "\"";
    return heading;
}

// A const at namespace scope is local to its source file by default; the extern declaration in the
// header is what lets others link to it.
const char* const VELLORA_UNDECLARED_DETAIL =
    "chnget or invalue reads these channels, which the orchestra does not declare: chn_k "
    "\"name\", 1, 2, default, min, max in its header gives each one a knob.";
