#include "Arguments.hpp"

#include "Errors.hpp"
#include "Numbers.hpp"
#include "Signals.hpp"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace headless {

namespace {

bool parseIndex(const std::string& text, int* value) {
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
    std::string::size_type equals = text.find('=');
    if (equals == std::string::npos || !parseIndex(text.substr(0, equals), index))
        throw UsageError(option + " wants INDEX=" + (option == "--param" ? "VALUE" : "SIGNAL") +
                         " with INDEX a number from 0, not \"" + text + "\"");
    *rest = text.substr(equals + 1);
}

bool takesOption(Command command, const std::string& name) {
    switch (command) {
    case Command::Run:
        return name == "--seconds" || name == "--rate" || name == "--param" || name == "--input" ||
               name == "--wav" || name == "--png" || name == "--zoom" || name == "--verbose" ||
               name == "--report";
    case Command::Panel:
        return name == "--png" || name == "--zoom" || name == "--preview" || name == "--verbose";
    case Command::Inspect:
    case Command::Help:
        return false;
    }
    return false;
}

const char* commandName(Command command) {
    switch (command) {
    case Command::Run:
        return "run";
    case Command::Panel:
        return "panel";
    case Command::Inspect:
        return "inspect";
    case Command::Help:
        break;
    }
    return "help";
}

} // namespace

Options parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h")
            return options;
    if (arguments.empty())
        throw UsageError("no command given (try --help)");

    const std::string& name = arguments[0];
    if (name == "run")
        options.command = Command::Run;
    else if (name == "panel")
        options.command = Command::Panel;
    else if (name == "inspect")
        options.command = Command::Inspect;
    else if (name == "help")
        return options;
    else
        throw UsageError("unknown command \"" + name + "\" (the commands are run, panel, inspect)");

    const std::string command = commandName(options.command);
    for (size_t i = 1; i < arguments.size(); i++) {
        std::string argument = arguments[i];
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            if (!options.folder.empty())
                throw UsageError("one plug-in folder only: \"" + options.folder + "\" and \"" +
                                 argument + "\"");
            if (argument.empty())
                throw UsageError("the plug-in folder is an empty name");
            options.folder = argument;
            continue;
        }

        std::string value;
        bool inlineValue = false;
        std::string::size_type equals = argument.find('=');
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
            inlineValue = true;
        }
        if (!takesOption(options.command, argument))
            throw UsageError(argument + " is not an option of " + command);

        if (argument == "--preview" || argument == "--verbose") {
            if (inlineValue)
                throw UsageError(argument + " takes no value");
            (argument == "--preview" ? options.preview : options.verbose) = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 == arguments.size())
                throw UsageError(argument + " needs a value");
            value = arguments[++i];
        }

        if (argument == "--seconds") {
            double seconds = 0;
            if (!parseNumber(value, &seconds) || seconds <= 0 || seconds > maxSeconds)
                throw UsageError("--seconds wants a number above 0 and at most 3600, not \"" +
                                 value + "\"");
            options.seconds = seconds;
        } else if (argument == "--rate") {
            double rate = 0;
            if (!parseNumber(value, &rate) || rate < minRate || rate > maxRate)
                throw UsageError("--rate wants a sample rate from 1000 to 768000 Hz, not \"" +
                                 value + "\"");
            options.rate = static_cast<float>(rate);
        } else if (argument == "--zoom") {
            double zoom = 0;
            if (!parseNumber(value, &zoom) || zoom < minZoom || zoom > maxZoom)
                throw UsageError("--zoom wants a number from 0.25 to 8 pixels per panel unit, not \"" +
                                 value + "\"");
            options.zoom = static_cast<float>(zoom);
        } else if (argument == "--param") {
            ParamSetting setting;
            std::string text;
            splitSetting(argument, value, &setting.index, &text);
            double parsed = 0;
            if (!parseNumber(text, &parsed) || std::fabs(parsed) > 3.4e38)
                throw UsageError("--param " + value + ": \"" + text + "\" is not a number");
            setting.value = static_cast<float>(parsed);
            options.params.push_back(setting);
        } else if (argument == "--input") {
            InputSetting setting;
            splitSetting(argument, value, &setting.index, &setting.signal);
            parseSignalChoice(setting.signal);
            options.inputs.push_back(setting);
        } else if (argument == "--wav" || argument == "--png" || argument == "--report") {
            if (value.empty())
                throw UsageError(argument + " needs a file name");
            (argument == "--wav" ? options.wav : argument == "--png" ? options.png : options.report) = value;
        }
    }

    if (options.folder.empty())
        throw UsageError(command + " needs a plug-in folder");
    if (options.command == Command::Panel && options.png.empty())
        throw UsageError("panel needs --png OUT.png");
    return options;
}

const char* usageText() {
    return "Usage: rack-headless COMMAND FOLDER [options]\n"
           "Loads a plug-in folder as the host does and runs its module without a host.\n"
           "\n"
           "  run FOLDER [--seconds S] [--rate HZ] [--param INDEX=VALUE]...\n"
           "             [--input INDEX=SIGNAL]... [--wav OUT.wav] [--png OUT.png] [--zoom Z]\n"
           "             [--verbose]\n"
           "      Runs the module for S seconds (default 2, at most 3600) at HZ (default 44100),\n"
           "      writes its outputs to OUT.wav (32-bit float, one channel per output port,\n"
           "      1.0 = 1 V), its panel with the final values to OUT.png, and prints a summary.\n"
           "      SIGNAL is one of:\n"
           "        dc:V             a constant V volts\n"
           "        sine:HZ[:AMP]    a sine of HZ hertz and AMP volts peak (default 1)\n"
           "        FILE.wav         the file's first channel, 1.0 = 1 V, resampled (best sinc)\n"
           "                         when its rate differs; 0 V after its end\n"
           "      Inputs not given are left unconnected (0 V).\n"
           "      Z is the PNG's pixels per panel unit (default 2; Rack at 100% zoom draws 1).\n"
           "  panel FOLDER --png OUT.png [--zoom Z] [--preview]\n"
           "      Draws the panel to OUT.png; --preview draws the module browser's preview\n"
           "      (a panel without a module).\n"
           "  inspect FOLDER|FILE.csd\n"
           "      Lists the controls with their host indices and warns about lines and\n"
           "      controls that will not do what their author meant.\n"
           "\n"
           "  --verbose prints what the plug-in and Csound wrote while loading and running.\n"
           "Exit status: 0 done, 1 a folder, file or run failed, 2 a bad command line.\n";
}

} // namespace headless
