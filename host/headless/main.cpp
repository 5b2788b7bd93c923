// rack-headless: tries a plug-in folder without a Rack. Loads it as the host does, runs its
// module, writes the outputs to a WAV file and the panel to a PNG, and summarises on one screen.
#include "Arguments.hpp"
#include "AudioFiles.hpp"
#include "Errors.hpp"
#include "Harness.hpp"
#include "Inspect.hpp"
#include "OutputCapture.hpp"
#include "Progress.hpp"
#include "Signals.hpp"
#include "Statistics.hpp"

#include <standin/RasterRenderer.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

namespace headless {
namespace {

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string describeImage(const std::string& path, const standin::RasterImage& image) {
    return path + " (" + std::to_string(image.width) + " x " + std::to_string(image.height) +
           " px)";
}

void savePanel(HeadlessModule& host, const std::string& path, float zoom,
               standin::RasterImage* image) {
    *image = host.renderPanel(zoom);
    if (image->width < 1 || image->height < 1)
        throw RunError(path + ": the panel has no size to draw");
    std::string error;
    if (!standin::writePng(*image, path, &error))
        throw RunError(error.empty() ? path + ": cannot write" : error);
}

/// Csound's own complaints, from the messages that the run captured.
std::string csoundErrors(const std::string& log) {
    std::istringstream lines(log);
    std::string line, result;
    int shown = 0;
    while (std::getline(lines, line) && shown < 4) {
        if (line.find("rror") == std::string::npos || line.find(" 0 errors") != std::string::npos ||
            line.compare(0, 8, "0 errors") == 0)
            continue;
        result += "          " + line + "\n";
        shown++;
    }
    return result;
}

/// The rate Csound last reported starting at ("sr = 48000.0, ..."), or "" when it never started.
std::string csoundRate(const std::string& log) {
    size_t at = log.rfind("sr = ");
    if (at == std::string::npos)
        return "";
    return format("%g", std::atof(log.c_str() + at + 5));
}

std::string csoundStatus(const std::string& log, const RunResult& result, size_t outputs,
                         float rate) {
    if (log.find("Csound could not compile") != std::string::npos)
        return "could not compile\n" + csoundErrors(log);
    if (result.silentFrom >= 0)
        return "performance ended: the outputs stopped at sample " +
               std::to_string(result.silentFrom) + " = " +
               format("%.4f", result.silentFrom / static_cast<double>(rate)) + " s\n";
    if (outputs == 0 && log.find("Score finished") != std::string::npos)
        return "performance ended (Csound: score finished)\n";
    return "running\n";
}

int runCommand(const Options& options) {
    std::ostringstream summary;
    std::string log;
    std::string instrument;
    {
        OutputCapture capture;
        HeadlessModule host(options.folder, options.rate);
        rack::plugin::Plugin* plugin = host.plugin();
        rack::engine::Module* module = host.module();
        instrument = plugin->path + "/" + plugin->slug + ".csd";

        std::unique_ptr<Inspection> inspection;
        std::string instrumentProblem;
        try {
            inspection.reset(new Inspection(inspectInstrument(instrument)));
        } catch (const RunError& error) {
            instrumentProblem = error.what();
        }

        for (const ParamSetting& setting : options.params)
            host.setParam(setting.index, setting.value);

        std::vector<std::unique_ptr<SignalSource>> signals;
        std::map<int, const SignalSource*> byInput;
        std::vector<InputFeed> feeds;
        for (const InputSetting& setting : options.inputs) {
            signals.emplace_back(new SignalSource(parseSignalChoice(setting.signal), options.rate));
            byInput[setting.index] = signals.back().get();
        }
        for (const auto& entry : byInput)
            feeds.push_back(InputFeed{entry.first, entry.second});

        const size_t outputs = module->outputs.size();
        std::unique_ptr<WavWriter> wav;
        if (!options.wav.empty()) {
            if (outputs == 0)
                throw RunError(options.folder + ": the module has no outputs to write to " +
                               options.wav);
            wav.reset(new WavWriter(options.wav, static_cast<int>(outputs),
                                    static_cast<int>(std::lround(options.rate))));
        }

        std::vector<LevelMeter> meters(outputs);
        std::vector<float> interleaved;
        const auto frames = static_cast<int64_t>(std::llround(options.seconds * options.rate));
        ProgressBar progress(frames, options.rate, options.seconds > 1.0, capture.originalStderr());
        RunResult result = host.run(
            frames, feeds,
            [&](const std::vector<std::vector<float>>& block) {
                const size_t count = block.empty() ? 0 : block[0].size();
                interleaved.resize(count * outputs);
                for (size_t o = 0; o < outputs; o++)
                    for (size_t f = 0; f < count; f++) {
                        meters[o].add(block[o][f]);
                        interleaved[f * outputs + o] = block[o][f];
                    }
                if (wav)
                    wav->write(interleaved);
            },
            &progress);
        if (wav)
            wav->close();

        standin::RasterImage image;
        if (!options.png.empty())
            savePanel(host, options.png, options.zoom, &image);
        log = capture.text();

        summary << "Plug-in   " << plugin->slug << " \"" << plugin->name << "\" (" << plugin->path
                << ")\n";
        summary << "Module    " << host.model()->slug << ", panel " << host.panel()->box.size.x
                << " x " << host.panel()->box.size.y << " units\n";
        if (inspection) {
            summary << "Controls  " << inspection->controls.size() << " ("
                    << formatCounts(*inspection) << ")\n";
            for (const InspectedControl& row : inspection->controls) {
                if (row.hostIndex.empty())
                    continue;
                char where[256];
                std::snprintf(where, sizeof where, "          %-9s %-9s %-20s line %d",
                              row.hostIndex.c_str(), row.control.type.c_str(),
                              ("\"" + row.control.channel + "\"").c_str(), row.line);
                summary << where;
                int index = std::atoi(row.hostIndex.c_str() + row.hostIndex.find(' ') + 1);
                if (row.control.isParameter && index < static_cast<int>(module->params.size()))
                    summary << " = " << module->params[index].getValue();
                else if (row.control.isLight && index < static_cast<int>(module->lights.size()))
                    summary << " = " << module->lights[index].getBrightness();
                else if (row.control.type == "cvinput" && byInput.count(index))
                    summary << " <- " << byInput[index]->description();
                summary << "\n";
            }
        } else {
            summary << "Controls  unknown: " << instrumentProblem << "\n";
        }
        summary << "Run       " << options.seconds << " s at " << options.rate
                << " Hz = " << result.frames << " samples\n";
        summary << "Csound    " << csoundStatus(log, result, outputs, options.rate);
        if (!csoundRate(log).empty())
            summary << "          sr " << csoundRate(log) << " Hz\n";
        for (size_t o = 0; o < outputs; o++) {
            summary << (o == 0 ? "Outputs   " : "          ") << "output " << o << ": peak "
                    << format("%.4f", meters[o].peak()) << " V, RMS "
                    << format("%.4f", meters[o].rms()) << " V, DC "
                    << format("%.4f", meters[o].dc()) << " V";
            if (meters[o].nonFinite() > 0)
                summary << ", " << meters[o].nonFinite() << " samples not finite";
            summary << "\n";
        }
        if (outputs == 0)
            summary << "Outputs   none\n";
        if (!options.wav.empty())
            summary << "WAV       " << options.wav << " (" << outputs
                    << (outputs == 1 ? " channel" : " channels") << ", 32-bit float, 1.0 = 1 V)\n";
        if (!options.png.empty())
            summary << "PNG       " << describeImage(options.png, image) << "\n";
    }
    if (options.verbose)
        std::cout << log << (log.empty() || log.back() == '\n' ? "" : "\n");
    std::cout << summary.str();
    if (log.find("Csound could not compile") != std::string::npos) {
        std::cout.flush();
        std::cerr << "rack-headless: Csound could not compile " << instrument << "\n";
        return 1;
    }
    return 0;
}

int panelCommand(const Options& options) {
    std::string log, line;
    {
        OutputCapture capture;
        HeadlessModule host(options.folder, options.rate, options.preview);
        standin::RasterImage image;
        savePanel(host, options.png, options.zoom, &image);
        log = capture.text();
        std::ostringstream out;
        out << (options.preview ? "Preview" : "Panel") << " of " << host.model()->slug << ", "
            << host.panel()->box.size.x << " x " << host.panel()->box.size.y
            << " units: " << describeImage(options.png, image) << "\n";
        line = out.str();
    }
    if (options.verbose)
        std::cout << log << (log.empty() || log.back() == '\n' ? "" : "\n");
    std::cout << line;
    return 0;
}

int inspectCommand(const Options& options) {
    Inspection inspection = inspectInstrument(instrumentPath(options.folder));
    std::cout << inspection.path << ": " << inspection.controls.size() << " controls, "
              << formatCounts(inspection) << "; panel " << inspection.panelWidth << " x 380\n\n"
              << formatControlTable(inspection) << "\n";
    if (inspection.warnings.empty()) {
        std::cout << "No warnings.\n";
    } else {
        std::cout << inspection.warnings.size()
                  << (inspection.warnings.size() == 1 ? " warning:\n" : " warnings:\n");
        for (const std::string& warning : inspection.warnings)
            std::cout << "  " << warning << "\n";
    }
    return 0;
}

} // namespace
} // namespace headless

int main(int argc, char** argv) {
    using namespace headless;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::cout << usageText();
        return 2;
    }
    try {
        Options options = parseArguments(arguments);
        switch (options.command) {
        case Command::Help:
            std::cout << usageText();
            return 0;
        case Command::Run:
            return runCommand(options);
        case Command::Panel:
            return panelCommand(options);
        case Command::Inspect:
            return inspectCommand(options);
        }
    } catch (const UsageError& error) {
        std::cerr << "rack-headless: " << error.what() << "\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "rack-headless: " << error.what() << "\n";
        return 1;
    }
    return 1;
}
