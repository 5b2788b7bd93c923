// The instrument description: the panel that the leading lines of an instrument file describe,
// one control per line, read into a list of control records.
#pragma once
#include <nanovg.h>

#include <string>
#include <vector>

/// One control of the panel, as one line of the widget section describes it. A plain value:
/// copies are deep, and nothing changes a record once the scanner has appended it to the list.
struct VelloraControl {
    /// Main colour: background, body or fill.
    NVGcolor colour;
    NVGcolor trackerColour;
    NVGcolor outlineColour;
    NVGcolor fontColour;
    NVGcolor textColour;
    /// Colours of state 0 and state 1 of a two-state control (button, check box).
    NVGcolor colour0;
    NVGcolor colour1;
    /// x, y, width, height in panel units. Always exactly 4 elements.
    std::vector<int> bounds;
    /// Minimum, maximum, default value, a fourth value that nothing reads, increment (1 or more
    /// makes a knob snap). Always exactly 5 elements.
    std::vector<float> range;
    /// First number of size(); for a form, the panel width in panel units.
    int sizeWidth;
    /// Corner radius in panel units.
    int corners;
    float value;
    /// The Csound channel the control is bound to.
    std::string channel;
    /// The line's whole type word, exactly as written; the scanner sets it after construction.
    std::string type;
    /// The items the widget shows: a label's text, a group box's title, a combo box's entries.
    std::vector<std::string> text;
    /// Decided by the type word alone: the control becomes a host parameter.
    bool isParameter;
    /// Decided by the type word alone: the control's channel drives a host light.
    bool isLight;
    /// Image file name, relative to the plug-in's folder.
    std::string file;
    /// Voices of a polyphonic port ("cvinput" or "cvoutput" with poly()), 1 to 16: its channel
    /// becomes the numbered channels channel1 ... channel<poly>. 0 for a mono port and for every
    /// other type.
    int poly;
    /// The number poly() was written with, before it was held to 1 to 16; 0 without poly().
    int polyAsked;
    /// The orchestra's instrument that plays one voice, from voice(); only a form's counts.
    std::string voice;
    /// For a port that no line describes, added by the player to a file without cvoutput (or
    /// cvinput) lines: the channel of Csound's own output (or input) it carries, from 1. 0 for
    /// every control of the widget section.
    int mainChannel = 0;

    /// The defaults of one type word. A word that is not exactly one of the type keywords gets
    /// the common defaults only. Leaves `type` empty.
    explicit VelloraControl(std::string typeWord);
};

/// What the reader made of a widget section, with what it left out to stay within the limits
/// that every panel keeps (src/PanelLimits.hpp).
struct VelloraWidgetSection {
    /// As getVelloraControlVector returns it.
    std::vector<VelloraControl> controls;
    /// The file line (from 1) of each control.
    std::vector<int> lines;
    /// One line for each limit that the section reached, in file order; empty when none was.
    std::vector<std::string> limitNotices;
};

/// Reads the widget section of an instrument file. Lenient and silent: what it does not
/// recognise is skipped or left at its default, and nothing is reported.
///
/// Not re-entrant: colours are read through one process-wide component array, so calls must
/// not overlap.
class VelloraParser {
public:
    /// The control list of the file at `fileName`: one record per accepted line of the widget
    /// section, in line order. Empty when the file cannot be read.
    static std::vector<VelloraControl> getVelloraControlVector(std::string fileName);

    /// The same list with its lines and what the limits left out. The file is opened without
    /// blocking and must be a regular file; at most its first VELLORA_MAX_TEXT_BYTES are read,
    /// lines longer than VELLORA_MAX_LINE_BYTES are skipped, and controls past
    /// VELLORA_MAX_CONTROLS are left out.
    static VelloraWidgetSection readWidgetSection(const std::string& fileName);

    /// The value of `identifier` (given with its leading blank and its "(", e.g. " channel(")
    /// in `line`: the text up to the next ")", every double quote removed. Empty when the
    /// identifier does not occur.
    static std::string getParameter(std::string line, std::string identifier);

    /// `str` without its leading and trailing characters from the set `whitespace`.
    static std::string trim(const std::string& str, const std::string& whitespace);

    /// Reads the comma-separated components of the colour `identifier` (e.g. " fontcolour",
    /// without its "(") in `line` into the process-wide component array (red, green, blue,
    /// alpha) and returns that array. Components the text leaves out keep the value of the last
    /// colour that gave them (255 each at first); components past the fourth are ignored.
    static int* getColourFromText(std::string identifier, std::string line);

    /// The number of controls that carry a Csound control channel: all but the form, group
    /// boxes and CV ports.
    static int getNumberOfControlChannels(std::vector<VelloraControl> controls);

    /// The Csound channels a control uses: its channel, or a polyphonic port's numbered ones.
    static std::vector<std::string> getChannelNames(const VelloraControl& control);

    /// One line for each numbered channel of a polyphonic port that another control also uses
    /// (a poly "osc" beside a mono "osc1"), in list order; empty when there is none.
    static std::vector<std::string>
    getChannelCollisions(const std::vector<VelloraControl>& controls);

    /// The voice instrument that the list's first form with a voice() names; empty without one.
    static std::string getVoiceInstrument(const std::vector<VelloraControl>& controls);

    /// Copies of the controls whose type word is exactly `type`, in list order.
    static std::vector<VelloraControl> getAudioChannels(std::vector<VelloraControl> controls,
                                                        std::string type);
};
