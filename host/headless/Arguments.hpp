// The command line of rack-headless, read into one value.
#pragma once

#include <string>
#include <vector>

namespace headless {

enum class Command { Help, Run, Panel, Inspect, Watch };

struct ParamSetting {
    /// Host index; -1 when the setting names its control by channel instead.
    int index;
    float value;
    /// The control's channel ("--param cutoff=500"), resolved once the instrument is read.
    std::string channel;
};

struct InputSetting {
    int index;
    /// dc:V, sine:HZ[:AMP] or a WAV file's path, or several of them separated by commas (one
    /// per channel of the cable); checked by parseCableChoices.
    std::string signal;
};

struct Options {
    Command command = Command::Help;
    std::string folder;
    double seconds = 2.0;
    /// Hz.
    float rate = 44100.f;
    /// In the order given; a later setting of the same index wins.
    std::vector<ParamSetting> params;
    std::vector<InputSetting> inputs;
    std::string wav;
    std::string png;
    std::string report;
    /// A player's instrument file; empty for a per-folder plug-in.
    std::string instrument;
    /// A Standard MIDI File that run and watch play into the module's MIDI input from the run's
    /// start; empty for none.
    std::string midi;
    /// A module's part of a patch (JSON), given to dataFromJson; empty for none.
    std::string data;
    /// Where to write what the module's dataToJson gives after the run; empty for nowhere.
    std::string saveData;
    /// Pixels per panel unit in the PNG; Rack draws at 1 when its zoom is 100%.
    float zoom = 2.f;
    bool preview = false;
    /// panel: the part to draw, x, y, width and height in panel units; empty for all of it.
    std::vector<float> crop;
    bool verbose = false;
    /// watch: looks at the files' times instead of using inotify.
    bool poll = false;
};

/// Reads the arguments after the program name. Throws UsageError naming the argument at fault.
Options parseArguments(const std::vector<std::string>& arguments);

/// The command line of the run that watch repeats: its arguments after "watch", less its own.
std::vector<std::string> runArgumentsOfWatch(const std::vector<std::string>& arguments);

/// The usage text printed by --help.
const char* usageText();

/// Shortest and longest run, rates accepted.
constexpr double maxSeconds = 3600.0;
constexpr float minRate = 1000.f;
constexpr float maxRate = 768000.f;
constexpr float minZoom = 0.25f;
constexpr float maxZoom = 8.f;

} // namespace headless
