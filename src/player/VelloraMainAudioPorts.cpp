#include "VelloraMainAudioPorts.hpp"
#include "VelloraPlayerInstance.hpp"

#include <algorithm>

namespace {

const float PANEL_HEIGHT = 379.42914f;
/// A port with its label above: the room one takes, and the port's own size.
const int CELL_HEIGHT = 36;
const int LABEL_HEIGHT = 12;
const int PORT_SIZE = 24;
/// Above the panel's foot rail.
const int FOOT_MARGIN = 30;
/// Below the title rail.
const int TOP_MARGIN = 30;
/// The "IN" or "OUT" above a group of more than two ports, which are numbered.
const int CAPTION_HEIGHT = 14;

bool hasType(const std::vector<VelloraControl>& controls, const std::string& type) {
    for (const VelloraControl& control : controls)
        if (control.type == type)
            return true;
    return false;
}

int rowsOf(int count, int columns) {
    return (count + columns - 1) / columns;
}

int groupHeight(int count, int columns) {
    return rowsOf(count, columns) * CELL_HEIGHT + (count > 2 ? CAPTION_HEIGHT : 0);
}

VelloraControl label(const std::string& text, int x, int y, int width) {
    VelloraControl made("label");
    made.type = "label";
    made.text = {text};
    made.bounds = {x, y, width, LABEL_HEIGHT};
    return made;
}

} // namespace

std::string velloraMainAudioLabel(bool input, int channel, int count) {
    if (count == 2)
        return channel == 1 ? "L" : "R";
    const std::string word = input ? "IN" : "OUT";
    return count == 1 ? word : word + " " + std::to_string(channel);
}

void velloraAddMainAudioPorts(std::vector<VelloraControl>& controls, int outputs, int inputs,
                              int width) {
    outputs = hasType(controls, "cvoutput") ? 0 : std::min(std::max(outputs, 0), PLAYER_OUTPUTS);
    inputs = hasType(controls, "cvinput") ? 0 : std::min(std::max(inputs, 0), PLAYER_INPUTS);
    if (outputs == 0 && inputs == 0)
        return;
    // As many columns as keep every row on the panel: outputs at the foot, inputs above them.
    int columns = std::max(1, std::min(std::max(outputs, inputs), (width - 8) / 30));
    const int room = (int)PANEL_HEIGHT - TOP_MARGIN - FOOT_MARGIN;
    while (groupHeight(outputs, columns) + groupHeight(inputs, columns) > room &&
           columns < std::max(outputs, inputs))
        ++columns;
    const float pitch = (float)width / (float)columns;
    int foot = (int)PANEL_HEIGHT - FOOT_MARGIN;
    for (int pass = 0; pass < 2; ++pass) {
        const bool input = pass == 1;
        const int count = input ? inputs : outputs;
        for (int c = 0; c < count; ++c) {
            const int x = (int)(pitch * (float)(c % columns) + (pitch - PORT_SIZE) / 2);
            const int y = foot - PORT_SIZE - (c / columns) * CELL_HEIGHT;
            VelloraControl port(input ? "cvinput" : "cvoutput");
            port.type = input ? "cvinput" : "cvoutput";
            port.channel = velloraMainAudioLabel(input, c + 1, count);
            port.mainChannel = c + 1;
            port.bounds = {x, y, PORT_SIZE, PORT_SIZE};
            controls.push_back(port);
            // Numbers under a caption when there are more than two; names that fit otherwise.
            std::string shown = count > 2 ? std::to_string(c + 1) : port.channel;
            if (input && count == 2)
                shown = "IN " + shown;
            controls.push_back(label(shown, x - 6, y - LABEL_HEIGHT - 1, PORT_SIZE + 12));
        }
        if (count > 2)
            controls.push_back(label(input ? "IN" : "OUT", 0,
                                     foot - groupHeight(count, columns) + 1, width));
        foot -= groupHeight(count, columns);
    }
}
