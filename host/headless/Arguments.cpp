/*
 * Turns the command line into one Options value, or throws UsageError with a message for the user.
 * CLI11 does the splitting: parseArguments declares the commands over one shared RawOptions, picks
 * the command from the first argument, parses, and then judges what CLI11 left over. checkValues
 * turns the collected text into numbers, settings and a crop area. The folder and what a command
 * cannot do without are checked last. Flags skip the raw stage, as CLI11 writes them straight into
 * Options.
 */
#include "Arguments.hpp"

#include "Errors.hpp"
#include "Numbers.hpp"
#include "Signals.hpp"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>

namespace headless {

namespace {

// Takes digits alone, so a sign, a blank or a decimal point is refused. On failure the caller's
// value stays as it was.
bool parseIndex(const std::string& text, int* value) {
    // Nine digits at most, so that the largest, 999999999, fits an int and atoi cannot overflow.
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    *value = std::atoi(text.c_str());
    return true;
}

/// Splits "INDEX=REST" for --param and --input.
void splitSetting(const std::string& option, const std::string& text, int* index,
                  std::string* rest) {
    // Splits at the first equals sign, so the rest may hold more of them: 3=a=b.wav gives index 3
    // and a=b.wav. An empty rest passes here and is left to the caller.
    std::string::size_type equals = text.find('=');
    if (equals == std::string::npos || !parseIndex(text.substr(0, equals), index))
        throw UsageError(option + " wants INDEX=" + (option == "--param" ? "VALUE" : "SIGNAL") +
                         " with INDEX a number from 0, not \"" + text + "\"");
    *rest = text.substr(equals + 1);
}

/// Every option as text, so that each value is checked here and told apart in our own words.
struct RawOptions {
    std::vector<std::string> folders;
    std::string seconds, rate, zoom, wav, png, report, instrument, data, saveData, crop, midi;
    std::vector<std::string> params, inputs;
    /// Whether each number was given at all, even as "--seconds=".
    std::vector<CLI::Option*> secondsGiven, rateGiven, zoomGiven;
};

// A number's option is registered once for each command that has it, so it counts as given when
// any of these registrations was used.
bool given(const std::vector<CLI::Option*>& options) {
    for (const CLI::Option* option : options)
        if (option->count() > 0)
            return true;
    return false;
}

CLI::App* addCommand(CLI::App& app, const char* name, RawOptions* raw) {
    CLI::App* command = app.add_subcommand(name);
    // Removes CLI11's own help flag, because parseArguments answers help before it parses.
    command->set_help_flag();
    // Unknown options and surplus folders come back to us, for messages of our own.
    command->allow_extras();
    command->add_option("folder", raw->folders);
    command->add_option("--instrument", raw->instrument);
    command->add_option("--data", raw->data);
    command->add_option("--save-data", raw->saveData);
    return command;
}

void addRunOptions(CLI::App* command, RawOptions* raw, Options* options) {
    raw->secondsGiven.push_back(command->add_option("--seconds", raw->seconds));
    raw->rateGiven.push_back(command->add_option("--rate", raw->rate));
    // One value per flag, so that in "--param 0=1 FOLDER" the folder is not swallowed as a second
    // value; take_all keeps the values of a repeated flag instead of refusing it.
    command->add_option("--param", raw->params)->expected(1)->take_all();
    command->add_option("--input", raw->inputs)->expected(1)->take_all();
    command->add_option("--wav", raw->wav);
    command->add_option("--png", raw->png);
    command->add_option("--crop", raw->crop);
    command->add_option("--report", raw->report);
    command->add_option("--midi", raw->midi);
    raw->zoomGiven.push_back(command->add_option("--zoom", raw->zoom));
    command->add_flag("--verbose", options->verbose);
}

// The message is the start of a sentence, to which the refused text is added. With lowIncluded
// false the lower limit itself is refused, so 0 seconds fails while a rate of exactly 1000 passes.
double checkedNumber(const std::string& text, double low, double high, bool lowIncluded,
                     const std::string& message) {
    double value = 0;
    if (!parseNumber(text, &value) || value > high || value < low || (!lowIncluded && value == low))
        throw UsageError(message + ", not \"" + text + "\"");
    return value;
}

void checkValues(const RawOptions& raw, Options* options) {
    // Asks whether the option was given, not whether its text is empty, so that "--seconds=" goes
    // to checkedNumber instead of quietly keeping the default.
    if (given(raw.secondsGiven))
        options->seconds = checkedNumber(raw.seconds, 0, maxSeconds, false,
                                         "--seconds wants a number above 0 and at most 3600");
    if (given(raw.rateGiven))
        options->rate = static_cast<float>(checkedNumber(
            raw.rate, minRate, maxRate, true, "--rate wants a sample rate from 1000 to 768000 Hz"));
    if (given(raw.zoomGiven))
        options->zoom = static_cast<float>(
            checkedNumber(raw.zoom, minZoom, maxZoom, true,
                          "--zoom wants a number from 0.25 to 8 pixels per panel unit"));
    for (const std::string& value : raw.params) {
        ParamSetting setting;
        std::string text;
        const std::string::size_type equals = value.find('=');
        const std::string key = value.substr(0, equals);
        // A key with some non-digit and no blank is a channel: cutoff=500 sets channel cutoff. All
        // else goes to splitSetting, which takes 3=0.5 as index 3 and refuses an empty key, a key
        // with a blank and a setting without an equals sign.
        if (equals != std::string::npos && !key.empty() &&
            key.find_first_not_of("0123456789") != std::string::npos &&
            key.find_first_of(" \t") == std::string::npos) {
            // parseIndex yields no negative number, so -1 cannot clash with an index that was
            // given.
            setting.index = -1;
            setting.channel = key;
            text = value.substr(equals + 1);
        } else {
            splitSetting("--param", value, &setting.index, &text);
        }
        double parsed = 0;
        // The limit lies just below the largest float, about 3.4028e38, so the conversion below
        // cannot overflow.
        if (!parseNumber(text, &parsed) || std::fabs(parsed) > 3.4e38)
            throw UsageError("--param " + value + ": \"" + text + "\" is not a number");
        setting.value = static_cast<float>(parsed);
        options->params.push_back(setting);
    }
    if (!raw.crop.empty()) {
        const std::string wanted = "--crop wants X,Y,WIDTH,HEIGHT in panel units, the width and "
                                   "height above 0, not \"" +
                                   raw.crop + "\"";
        std::string::size_type start = 0;
        // Reads up to five numbers, not four, so that a surplus one shows in the count below:
        // 0,0,10,10,5 ends with five and is refused. After a trailing comma, start equals the
        // length of the text, which substr still accepts, and the empty part goes to parseNumber.
        while (options->crop.size() < 5) {
            const std::string::size_type comma = raw.crop.find(',', start);
            double number = 0;
            if (!parseNumber(
                    raw.crop.substr(start, comma == std::string::npos ? comma : comma - start),
                    &number) ||
                std::fabs(number) > 1e6)
                throw UsageError(wanted);
            options->crop.push_back(static_cast<float>(number));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        // X and Y may be negative. The sizes are tested after their conversion to float, so a
        // width such as 1e-50, which becomes 0, is refused too.
        if (options->crop.size() != 4 || options->crop[2] <= 0 || options->crop[3] <= 0)
            throw UsageError(wanted);
    }
    for (const std::string& value : raw.inputs) {
        InputSetting setting;
        splitSetting("--input", value, &setting.index, &setting.signal);
        // Called for its check alone; the setting keeps the signal as text.
        parseCableChoices(setting.signal);
        options->inputs.push_back(setting);
    }
}

/// The option that a CLI11 message names first, as in "--wav: 1 required TEXT missing".
std::string optionNamed(const std::string& message) {
    // From the example above this cuts "--wav", ending before the colon. A message without two
    // dashes gives an empty string, and the callers then fall back on the whole message.
    const std::string::size_type start = message.find("--");
    if (start == std::string::npos)
        return "";
    const std::string::size_type end = message.find_first_of(":= \n", start);
    return message.substr(start, end == std::string::npos ? end : end - start);
}

} // namespace

Options parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    // Help is looked for before anything is parsed, so it wins over mistakes elsewhere: "run
    // --zoom x --help" returns the default Options, whose command is Help.
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h")
            return options;
    // Has to come before arguments[0] is read.
    if (arguments.empty())
        throw UsageError("no command given (try --help)");
    const std::string& name = arguments[0];
    if (name == "help")
        return options;

    CLI::App app;
    app.set_help_flag();
    // CLI11 holds references to raw and options and writes through them while parsing, so both
    // must stay in place until then.
    RawOptions raw;
    CLI::App* run = addCommand(app, "run", &raw);
    addRunOptions(run, &raw, &options);
    CLI::App* watch = addCommand(app, "watch", &raw);
    addRunOptions(watch, &raw, &options);
    watch->add_flag("--poll", options.poll);
    // Panel declares just the options it can use. Another of run's options, such as --seconds, is
    // left over by CLI11 and refused below by name.
    CLI::App* panel = addCommand(app, "panel", &raw);
    panel->add_option("--png", raw.png);
    raw.zoomGiven.push_back(panel->add_option("--zoom", raw.zoom));
    panel->add_flag("--preview", options.preview);
    panel->add_option("--crop", raw.crop);
    panel->add_flag("--verbose", options.verbose);
    CLI::App* inspect = addCommand(app, "inspect", &raw);
    // The command is taken from the first argument before CLI11 sees any, so an option put ahead
    // of the command is reported as an unknown command.
    if (name == "run")
        options.command = Command::Run;
    else if (name == "watch")
        options.command = Command::Watch;
    else if (name == "panel")
        options.command = Command::Panel;
    else if (name == "inspect")
        options.command = Command::Inspect;
    else
        throw UsageError("unknown command \"" + name +
                         "\" (the commands are run, watch, panel, inspect)");
    CLI::App* command = options.command == Command::Run     ? run
                        : options.command == Command::Watch ? watch
                        : options.command == Command::Panel ? panel
                                                            : inspect;

    // CLI11 takes the arguments of a vector from its back, so the first one has to stand last.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // ArgumentMismatch derives from ParseError, so its handler must come first, or a missing value
    // would get the general message.
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& error) {
        const std::string option = optionNamed(error.what());
        throw UsageError(option.empty() ? std::string(error.what()) : option + " needs a value");
    } catch (const CLI::ParseError& error) {
        const std::string option = optionNamed(error.what());
        // Every option but the flags is bound to text, so a failed conversion points to a flag
        // that was given a value, as in --poll=maybe.
        if (!option.empty() && error.get_name() == "ConversionError")
            throw UsageError(option + " takes no value");
        throw UsageError(error.what());
    }

    // What allow_extras let through: text starting with two dashes is an unknown option, named
    // without its value, and anything else counts as a folder.
    for (const std::string& extra : command->remaining()) {
        if (extra.size() >= 2 && extra.compare(0, 2, "--") == 0)
            throw UsageError(extra.substr(0, extra.find('=')) + " is not an option of " + name);
        if (!raw.folders.empty())
            throw UsageError("one plug-in folder only: \"" + raw.folders[0] + "\" and \"" + extra +
                             "\"");
        raw.folders.push_back(extra);
    }
    // CLI11 may also have gathered several folders into the vector itself, which the loop above
    // does not see.
    if (raw.folders.size() > 1)
        throw UsageError("one plug-in folder only: \"" + raw.folders[0] + "\" and \"" +
                         raw.folders[1] + "\"");
    // Comes after the leftovers, so that an unknown option is reported ahead of a bad number.
    checkValues(raw, &options);
    options.wav = raw.wav;
    options.png = raw.png;
    options.report = raw.report;
    options.midi = raw.midi;
    options.instrument = raw.instrument;
    options.data = raw.data;
    options.saveData = raw.saveData;

    if (raw.folders.empty())
        throw UsageError(name + " needs a plug-in folder");
    // Tells an empty folder argument, such as an unset shell variable in quotes, from one that is
    // absent.
    if (raw.folders[0].empty())
        throw UsageError("the plug-in folder is an empty name");
    options.folder = raw.folders[0];
    // Only inspect reads a bare instrument; the others load the plug-in around it.
    const std::string csd = ".csd";
    // The size test must come before compare, as the subtraction would wrap round for a name
    // shorter than the suffix.
    if (options.command != Command::Inspect && options.folder.size() >= csd.size() &&
        options.folder.compare(options.folder.size() - csd.size(), csd.size(), csd) == 0)
        throw UsageError(name + " wants the plug-in folder of \"" + options.folder +
                         "\" (scripts/package.sh makes one)");
    if (options.command == Command::Panel && options.png.empty())
        throw UsageError("panel needs --png OUT.png");
    return options;
}

// Expects the command first and skips it unread: "watch demo --poll --zoom 1" gives "demo --zoom
// 1". A command must be put in front again before parseArguments can read the result.
std::vector<std::string> runArgumentsOfWatch(const std::vector<std::string>& arguments) {
    std::vector<std::string> run;
    for (size_t i = 1; i < arguments.size(); i++)
        if (arguments[i] != "--poll")
            run.push_back(arguments[i]);
    return run;
}

// Limits and defaults are written out by hand here, and the limits again in the messages of
// checkValues, so a change to maxSeconds or to a default in Options must be repeated in the text.
const char* usageText() {
    return "Usage: rack-headless COMMAND FOLDER [options]\n"
           "Loads a plug-in folder as the host does and runs its module without a host.\n"
           "\n"
           "  run FOLDER [--seconds S] [--rate HZ] [--param INDEX|CHANNEL=VALUE]...\n"
           "             [--input INDEX=SIGNAL]... [--wav OUT.wav] [--png OUT.png] [--zoom Z]\n"
           "             [--crop X,Y,W,H]\n"
           "             [--report OUT.html] [--midi FILE.mid] [--verbose]\n"
           "      Runs the module for S seconds (default 2, at most 3600) at HZ (default 44100),\n"
           "      writes its outputs to OUT.wav (32-bit float, 1.0 = 1 V, one channel per\n"
           "      output port, or poly(N) channels for a polyphonic one), its panel with the\n"
           "      final values to OUT.png, and prints a summary.\n"
           "      --param names a parameter by its host index or by its control's channel.\n"
           "      SIGNAL is one of:\n"
           "        dc:V             a constant V volts\n"
           "        sine:HZ[:AMP]    a sine of HZ hertz and AMP volts peak (default 1)\n"
           "        FILE.wav         the file's first channel, 1.0 = 1 V, resampled (best sinc)\n"
           "                         when its rate differs; 0 V after its end\n"
           "      SIGNAL,SIGNAL,... feeds a cable of that many channels (at most 16).\n"
           "      Inputs not given are left unconnected (0 V).\n"
           "      --midi plays a Standard MIDI File into the module's MIDI input (the player's),\n"
           "      in real time from the run's start.\n"
           "      Z is the PNG's pixels per panel unit (default 2; Rack at 100% zoom draws 1).\n"
           "      OUT.html is one self-contained page: the panel, the controls and warnings,\n"
           "      each output's waveform and spectrum, its sound, Csound's messages, the "
           "settings.\n"
           "  watch FOLDER [run's options] [--poll]\n"
           "      Runs as run does, then again after every save of the instrument file or of a\n"
           "      picture it names, rewriting the WAV, PNG and report; shows the summary or the\n"
           "      errors in between. A run that takes over S + 10 s is stopped. Ctrl+C ends it.\n"
           "      --poll looks at the files' times instead of using inotify.\n"
           "  panel FOLDER --png OUT.png [--zoom Z] [--preview] [--crop X,Y,W,H]\n"
           "      Draws the panel to OUT.png; --preview draws the module browser's preview\n"
           "      (a panel without a module); --crop only the part at X,Y, W by H panel units.\n"
           "  inspect FOLDER|FILE.csd\n"
           "      Lists the controls with their host indices and warns about lines and\n"
           "      controls that will not do what their author meant.\n"
           "\n"
           "  --instrument FILE.csd, with the player's folder (scripts/package.sh --player):\n"
           "      the player loads FILE.csd, as chosen from its menu, and run, watch, panel and\n"
           "      inspect work on that file.\n"
           "  --verbose prints what the plug-in and Csound wrote while loading and running.\n"
           "  --data FILE.json gives the module its part of a patch, as Rack's dataFromJson\n"
           "      does; --save-data OUT.json writes what its dataToJson gives at the end.\n"
           "      inspect --data inspects the patch's text (else its path), uncompiled.\n"
           "  When Csound cannot compile the instrument, run, watch, panel and inspect print its\n"
           "  errors as FILE:LINE: error: MESSAGE on standard error.\n"
           "Exit status: 0 done, 1 a folder, file or run failed (or did not compile), 2 a bad\n"
           "command line.\n";
}

} // namespace headless
