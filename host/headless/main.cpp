// rack-headless: tries a plug-in folder without a Rack. Loads it as the host does, runs its
// module, writes the outputs to a WAV file and the panel to a PNG, and summarises on one screen.
#include "Arguments.hpp"
#include "AudioFiles.hpp"
#include "CsoundErrors.hpp"
#include "Errors.hpp"
#include "Harness.hpp"
#include "Inspect.hpp"
#include "OutputAnalysis.hpp"
#include "OutputCapture.hpp"
#include "PackagedSource.hpp"
#include "PanelLimits.hpp"
#include "Progress.hpp"
#include "Report.hpp"
#include "Signals.hpp"
#include "Statistics.hpp"
#include "Watch.hpp"

#include <standin/RasterRenderer.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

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

/// The part of image at x, y (panel units), width by height, cut at the image's edges.
standin::RasterImage cropped(const standin::RasterImage& image, const std::vector<float>& crop,
                             float zoom) {
    const int left = std::max(0, static_cast<int>(std::lround(crop[0] * zoom)));
    const int top = std::max(0, static_cast<int>(std::lround(crop[1] * zoom)));
    const int right =
        std::min(image.width, static_cast<int>(std::lround((crop[0] + crop[2]) * zoom)));
    const int bottom =
        std::min(image.height, static_cast<int>(std::lround((crop[1] + crop[3]) * zoom)));
    standin::RasterImage part;
    if (right <= left || bottom <= top)
        return part;
    part.width = right - left;
    part.height = bottom - top;
    for (int y = top; y < bottom; y++)
        part.pixels.insert(part.pixels.end(), image.pixels.begin() + y * image.width + left,
                           image.pixels.begin() + y * image.width + right);
    return part;
}

/// Draws the panel, or the part of it that crop names (empty for all of it), to a PNG file.
void savePanel(HeadlessModule& host, const std::string& path, float zoom,
               const std::vector<float>& crop, standin::RasterImage* image) {
    *image = host.renderPanel(zoom);
    if (image->width < 1 || image->height < 1) {
        const float width = host.panel()->box.size.x;
        // The renderer's limit: 32767 pixels either way.
        if (std::ceil(width * zoom) > 32767)
            throw RunError(path + ": the panel is too wide to draw: " + format("%g", width) +
                           " units at zoom " + format("%g", zoom) + " make more than 32767 px");
        throw RunError(path + ": the panel has no size to draw");
    }
    if (!crop.empty()) {
        *image = cropped(*image, crop, zoom);
        if (image->width < 1 || image->height < 1)
            throw RunError(path + ": --crop lies outside the panel");
    }
    std::string error;
    if (!standin::writePng(*image, path, &error))
        throw RunError(error.empty() ? path + ": cannot write" : error);
}

const char* const compileFailure = "Csound could not compile";

/// Csound's errors in what it printed; those in a packaged copy name the file it was copied
/// from, which is the one to edit.
std::vector<CsoundError> instrumentErrors(const std::string& messages,
                                          const std::string& instrument) {
    std::vector<CsoundError> errors = findCsoundErrors(messages, instrument);
    const std::string source = packagedSource(instrument);
    if (!source.empty())
        for (CsoundError& error : errors)
            if (error.file == instrument)
                error.file = source;
    return errors;
}

/// Csound's errors on standard error, one per line as editors read them, then the verdict.
int reportCompileFailure(const std::vector<CsoundError>& errors, const std::string& instrument) {
    std::cout.flush();
    for (const CsoundError& error : errors)
        std::cerr << formatCsoundError(error) << "\n";
    std::cerr << "rack-headless: " << compileFailure << " " << describeInstrument(instrument)
              << "\n";
    return 1;
}

/// Host indices for the --param settings that name a channel. Throws UsageError for a channel
/// that no parameter has, naming those that exist.
std::vector<ParamSetting> resolveParams(const std::vector<ParamSetting>& settings,
                                        const Inspection* inspection) {
    std::vector<ParamSetting> resolved;
    for (ParamSetting setting : settings) {
        if (setting.index < 0) {
            std::string channels;
            if (inspection)
                for (const InspectedControl& row : inspection->controls) {
                    if (!row.control.isParameter)
                        continue;
                    if (row.control.channel == setting.channel)
                        setting.index = std::atoi(row.hostIndex.c_str() + 6);
                    channels += (channels.empty() ? "" : ", ") + row.control.channel;
                }
            if (setting.index < 0)
                throw UsageError("--param " + setting.channel + ": no parameter has that channel" +
                                 (channels.empty() ? std::string(" (the module has none)")
                                                   : "; the parameters' channels are " + channels));
        }
        resolved.push_back(setting);
    }
    return resolved;
}

/// One line per input whose cable carries more channels than its port reads.
std::string droppedChannels(const Inspection* inspection,
                            const std::map<int, size_t>& cableChannels) {
    if (!inspection)
        return "";
    std::string notice;
    int index = 0;
    for (const InspectedControl& row : inspection->controls) {
        if (row.control.type != "cvinput")
            continue;
        const size_t reads = static_cast<size_t>(std::max(1, row.control.poly));
        const auto cable = cableChannels.find(index++);
        if (cable == cableChannels.end() || cable->second <= reads)
            continue;
        notice += "Dropped   input " + std::to_string(index - 1) + " \"" + row.control.channel +
                  "\" reads " + std::to_string(reads) +
                  (reads == 1 ? " channel (no poly())" : " channels (its poly())") + ": " +
                  (cable->second == reads + 1
                       ? "channel " + std::to_string(reads + 1) + " of its cable was dropped\n"
                       : "channels " + std::to_string(reads + 1) + " to " +
                             std::to_string(cable->second) + " of its cable were dropped\n");
    }
    return notice;
}

/// The signals feeding one input, one per channel of its cable.
using Cable = std::vector<const SignalSource*>;

/// "sine 110 Hz, 1 V peak", or "3 channels: dc 0 V | dc 1 V | dc 2 V".
std::string describeCable(const Cable& cable) {
    if (cable.size() == 1)
        return cable[0]->description();
    std::string text = std::to_string(cable.size()) + " channels: ";
    for (size_t c = 0; c < cable.size(); c++)
        text += (c == 0 ? "" : " | ") + cable[c]->description();
    return text;
}

/// How many channels of each output to record: a polyphonic port's poly(), else 1.
std::vector<int> recordedChannels(const Inspection* inspection, size_t outputs) {
    std::vector<int> channels(outputs, 1);
    if (!inspection)
        return channels;
    size_t o = 0;
    for (const InspectedControl& row : inspection->controls)
        if (row.control.type == "cvoutput" && o < outputs)
            channels[o++] = std::max(1, row.control.poly);
    return channels;
}

/// What a control shows at the end of the run, as the summary writes it after the control.
std::string finalValue(const InspectedControl& row, rack::engine::Module& module,
                       const std::map<int, Cable>& byInput) {
    if (row.hostIndex.empty())
        return "";
    const int index = std::atoi(row.hostIndex.c_str() + row.hostIndex.find(' ') + 1);
    std::ostringstream value;
    if (row.control.isParameter && index < static_cast<int>(module.params.size()))
        value << " = " << module.params[index].getValue();
    else if (row.control.isLight && index < static_cast<int>(module.lights.size()))
        value << " = " << module.lights[index].getBrightness();
    else if (row.control.type == "cvinput" && byInput.count(index))
        value << " <- " << describeCable(byInput.at(index));
    return value.str();
}

/// " \"channel\"" for each output, from the instrument's cvoutput lines where they are known.
std::vector<std::string> outputChannels(const Inspection* inspection, size_t outputs) {
    std::vector<std::string> channels(outputs);
    if (!inspection)
        return channels;
    size_t o = 0;
    for (const InspectedControl& row : inspection->controls)
        if (row.control.type == "cvoutput" && o < outputs)
            channels[o++] = " \"" + row.control.channel + "\"";
    return channels;
}

/// The poly() of output o's port, 0 for a mono port or when the instrument is not known.
int rowPoly(const Inspection* inspection, size_t o) {
    if (!inspection)
        return 0;
    size_t seen = 0;
    for (const InspectedControl& row : inspection->controls)
        if (row.control.type == "cvoutput" && seen++ == o)
            return row.control.poly;
    return 0;
}

std::vector<std::pair<std::string, std::string>> runSettings(const Options& options,
                                                             const std::string& instrument,
                                                             int64_t frames,
                                                             const std::map<int, Cable>& byInput) {
    std::vector<std::pair<std::string, std::string>> settings;
    settings.emplace_back("plug-in folder", options.folder);
    settings.emplace_back("instrument", instrument);
    std::ostringstream length;
    length << options.seconds << " s at " << options.rate << " Hz = " << frames << " samples";
    settings.emplace_back("run", length.str());
    for (const ParamSetting& setting : options.params) {
        std::ostringstream value;
        value << setting.value;
        settings.emplace_back("param " + std::to_string(setting.index), value.str());
    }
    for (const auto& input : byInput)
        settings.emplace_back("input " + std::to_string(input.first), describeCable(input.second));
    if (!options.wav.empty())
        settings.emplace_back("WAV", options.wav);
    if (!options.png.empty())
        settings.emplace_back("PNG", options.png);
    settings.emplace_back("zoom", format("%g", options.zoom) + " px per panel unit");
    const std::time_t now = std::time(nullptr);
    char made[64];
    std::strftime(made, sizeof made, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
    settings.emplace_back("made", made);
    return settings;
}

/// The PNG file's bytes, through a temporary file: the renderer writes files only.
std::string pngBytes(const standin::RasterImage& image) {
    char path[] = "/tmp/rack-headless-panel-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        throw RunError(std::string("cannot create a temporary file: ") + std::strerror(errno));
    close(fd);
    std::string error;
    const bool written = standin::writePng(image, path, &error);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::remove(path);
    if (!written)
        throw RunError(error.empty() ? "cannot draw the panel for the report" : error);
    return bytes.str();
}

std::string csoundStatus(const std::string& log, const std::vector<CsoundError>& errors,
                         const RunResult& result, size_t outputs, float rate,
                         const std::string& playerNotice) {
    if (log.find(compileFailure) != std::string::npos) {
        std::string status = "could not compile\n";
        for (const CsoundError& error : errors)
            status += "          " + formatCsoundError(error) + "\n";
        return status;
    }
    // The player did not hand the file to Csound (its trial crashed or hung, or it waits for
    // consent): the panel's words, indented under the heading.
    if (!playerNotice.empty()) {
        std::string status;
        std::istringstream lines(playerNotice);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                status += (status.empty() ? "" : "          ") + line + "\n";
        return status;
    }
    if (result.silentFrom >= 0)
        return "performance ended: the outputs stopped at sample " +
               std::to_string(result.silentFrom) + " = " +
               format("%.4f", result.silentFrom / static_cast<double>(rate)) + " s\n";
    if (outputs == 0 && log.find("Score finished") != std::string::npos)
        return "performance ended (Csound: score finished)\n";
    return "running\n";
}

int runCommand(const Options& given) {
    Options options = given;
    std::ostringstream summary;
    std::string log;
    std::string instrument;
    std::vector<CsoundError> errors;
    {
        OutputCapture capture;
        HeadlessModule host(options.folder, options.rate, false, options.instrument,
                            options.data);
        rack::plugin::Plugin* plugin = host.plugin();
        rack::engine::Module* module = host.module();
        if (options.instrument.empty() && options.data.empty() && host.takesInstrument())
            throw RunError(options.folder + ": the player needs --instrument FILE.csd");
        instrument = options.instrument.empty() ? plugin->path + "/" + plugin->slug + ".csd"
                                                : options.instrument;

        std::unique_ptr<Inspection> inspection;
        std::string instrumentProblem;
        try {
            inspection.reset(
                new Inspection(inspectInstrument(instrument, host.takesInstrument())));
        } catch (const RunError& error) {
            instrumentProblem = error.what();
        }

        options.params = resolveParams(options.params, inspection.get());
        for (const ParamSetting& setting : options.params)
            host.setParam(setting.index, setting.value);
        if (!options.midi.empty())
            host.playMidi(readMidiFile(options.midi));

        std::vector<std::unique_ptr<SignalSource>> signals;
        std::map<int, Cable> byInput;
        std::vector<InputFeed> feeds;
        for (const InputSetting& setting : options.inputs) {
            Cable cable;
            for (const SignalChoice& choice : parseCableChoices(setting.signal)) {
                signals.emplace_back(new SignalSource(choice, options.rate));
                cable.push_back(signals.back().get());
            }
            byInput[setting.index] = cable;
        }
        for (const auto& entry : byInput)
            feeds.push_back(InputFeed{entry.first, entry.second});

        const size_t outputs = host.outputCount();
        const std::vector<int> perOutput = recordedChannels(inspection.get(), outputs);
        host.recordChannels(perOutput);
        const size_t channels = host.recordedChannels();
        std::unique_ptr<WavWriter> wav;
        // A module whose file did not compile has no outputs either: that is said below, as
        // Csound's errors.
        const bool compiled = capture.text().find(compileFailure) == std::string::npos;
        if (!options.wav.empty() && compiled) {
            if (outputs == 0)
                throw RunError(options.folder + ": the module has no outputs to write to " +
                               options.wav);
            wav.reset(new WavWriter(options.wav, static_cast<int>(channels),
                                    static_cast<int>(std::lround(options.rate))));
        }

        std::vector<LevelMeter> meters(channels);
        std::vector<float> interleaved;
        const auto frames = static_cast<int64_t>(std::llround(options.seconds * options.rate));
        std::vector<OutputAnalysis> analyses;
        if (!options.report.empty())
            for (size_t c = 0; c < channels; c++)
                analyses.emplace_back(frames, options.rate);
        ProgressBar progress(frames, options.rate, options.seconds > 1.0, capture.originalStderr());
        RunResult result = host.run(
            frames, feeds,
            [&](const std::vector<std::vector<float>>& block) {
                const size_t count = block.empty() ? 0 : block[0].size();
                interleaved.resize(count * channels);
                for (size_t c = 0; c < channels; c++) {
                    for (size_t f = 0; f < count; f++) {
                        meters[c].add(block[c][f]);
                        interleaved[f * channels + c] = block[c][f];
                    }
                    if (!analyses.empty())
                        analyses[c].add(block[c].data(), count);
                }
                if (wav)
                    wav->write(interleaved);
            },
            &progress);
        if (wav)
            wav->close();
        if (!options.saveData.empty())
            host.saveData(options.saveData);

        standin::RasterImage image;
        if (!options.png.empty())
            savePanel(host, options.png, options.zoom, options.crop, &image);
        else if (!options.report.empty())
            image = host.renderPanel(options.zoom);
        log = capture.text();
        if (log.find(compileFailure) != std::string::npos)
            errors = instrumentErrors(log, instrument);

        summary << "Plug-in   " << plugin->slug << " \"" << plugin->name << "\" (" << plugin->path
                << ")\n";
        summary << "Module    " << host.model()->slug << ", panel " << host.panel()->box.size.x
                << " x " << host.panel()->box.size.y << " units\n";
        if (inspection) {
            const int others = static_cast<int>(inspection->controls.size()) -
                               inspection->parameters - inspection->inputs - inspection->outputs -
                               inspection->lights;
            summary << "Controls  " << formatCounts(*inspection) << " (and " << others
                    << (others == 1 ? " line" : " lines") << " of panel art: form, labels, screws"
                    << " and the like)\n";
            for (const InspectedControl& row : inspection->controls) {
                if (row.hostIndex.empty())
                    continue;
                char where[256];
                std::snprintf(where, sizeof where, "          %-9s %-9s %-20s line %d",
                              row.hostIndex.c_str(), row.control.type.c_str(),
                              ("\"" + row.control.channel + "\"").c_str(), row.line);
                summary << where << finalValue(row, *module, byInput) << "\n";
            }
        } else {
            summary << "Controls  unknown: " << instrumentProblem << "\n";
        }
        std::map<int, size_t> cableChannels;
        for (const auto& entry : byInput)
            cableChannels[entry.first] = entry.second.size();
        summary << droppedChannels(inspection.get(), cableChannels);
        summary << "Run       " << options.seconds << " s at " << options.rate
                << " Hz = " << result.frames << " samples\n";
        summary << "Csound    "
                << csoundStatus(log, errors, result, outputs, options.rate, host.playerNotice());
        if (host.csoundRate() > 0)
            summary << "          sr " << format("%g", host.csoundRate()) << " Hz\n";
        auto levels = [&](const LevelMeter& meter) {
            summary << "peak " << format("%.4f", meter.peak()) << " V, RMS "
                    << format("%.4f", meter.rms()) << " V, DC " << format("%.4f", meter.dc())
                    << " V";
            if (meter.nonFinite() > 0)
                summary << ", " << meter.nonFinite() << " samples not finite";
            summary << "\n";
        };
        for (size_t o = 0, first = 0; o < outputs; first += perOutput[o], o++) {
            summary << (o == 0 ? "Outputs   " : "          ") << "output " << o << ": ";
            if (perOutput[o] == 1 && rowPoly(inspection.get(), o) == 0) {
                levels(meters[first]);
                continue;
            }
            const int carried = std::max(1, result.mostChannels[o]);
            summary << "poly " << perOutput[o] << ", " << carried << " of them carried\n";
            for (int c = 0; c < carried; c++) {
                summary << "            channel " << c + 1 << ": ";
                levels(meters[first + c]);
            }
        }
        if (outputs == 0)
            summary << "Outputs   none\n";
        if (wav)
            summary << "WAV       " << options.wav << " (" << channels
                    << (channels == 1 ? " channel" : " channels")
                    << (channels == outputs ? "" : ", every channel of every output in turn")
                    << ", 32-bit float, 1.0 = 1 V)\n";
        if (!options.png.empty())
            summary << "PNG       " << describeImage(options.png, image) << "\n";

        if (!options.report.empty()) {
            ReportContent content;
            content.title = plugin->slug + " \"" + plugin->name + "\"";
            content.instrument = instrument;
            content.failed = log.find(compileFailure) != std::string::npos;
            const std::string status =
                csoundStatus(log, {}, result, outputs, options.rate, host.playerNotice());
            content.status = status.substr(0, status.find('\n'));
            for (const CsoundError& error : errors)
                content.errors.push_back(formatCsoundError(error));
            content.messages = withoutColourCodes(log);
            content.panelPng = pngBytes(image);
            content.panelSize = std::to_string(image.width) + " x " + std::to_string(image.height) +
                                " px, " + format("%g", options.zoom) + " px per panel unit";
            content.inspection = inspection.get();
            content.inspectionProblem = instrumentProblem;
            if (inspection)
                for (const InspectedControl& row : inspection->controls) {
                    const std::string value = finalValue(row, *module, byInput);
                    content.controlValues.push_back(value.empty() ? value : value.substr(1));
                }
            const std::vector<std::string> names = outputChannels(inspection.get(), outputs);
            for (size_t o = 0, first = 0; o < outputs; first += perOutput[o], o++)
                for (int c = 0; c < perOutput[o]; c++)
                    content.outputs.push_back(ReportOutput{
                        "output " + std::to_string(o) + names[o] +
                            (perOutput[o] == 1 ? "" : " channel " + std::to_string(c + 1)),
                        &analyses[first + c]});
            content.outputPorts = static_cast<int>(outputs);
            content.rate = static_cast<int>(std::lround(options.rate));
            content.settings = runSettings(options, instrument, result.frames, byInput);
            writeReport(options.report, reportHtml(content));
            summary << "Report    " << options.report << "\n";
        }
    }
    if (options.verbose)
        std::cout << log << (log.empty() || log.back() == '\n' ? "" : "\n");
    std::cout << summary.str();
    if (log.find(compileFailure) != std::string::npos)
        return reportCompileFailure(errors, instrument);
    return 0;
}

int panelCommand(const Options& options) {
    std::string log, line, instrument;
    {
        OutputCapture capture;
        HeadlessModule host(options.folder, options.rate, options.preview, options.instrument,
                            options.data);
        standin::RasterImage image;
        savePanel(host, options.png, options.zoom, options.crop, &image);
        if (!options.saveData.empty())
            host.saveData(options.saveData);
        log = capture.text();
        instrument = options.instrument.empty()
                         ? host.plugin()->path + "/" + host.plugin()->slug + ".csd"
                         : options.instrument;
        std::ostringstream out;
        out << (options.preview ? "Preview" : "Panel") << " of " << host.model()->slug << ", "
            << host.panel()->box.size.x << " x " << host.panel()->box.size.y
            << " units: " << describeImage(options.png, image) << "\n";
        line = out.str();
    }
    if (options.verbose)
        std::cout << log << (log.empty() || log.back() == '\n' ? "" : "\n");
    std::cout << line;
    if (log.find(compileFailure) != std::string::npos)
        return reportCompileFailure(instrumentErrors(log, instrument), instrument);
    return 0;
}

/// The instrument that a patch's part (--data) carries: its "text" in a file of its own (named as
/// its "path" names the file) or, without a text, its "path". Nothing in it runs.
std::string instrumentOfData(const std::string& data, std::string* copy) {
    json_error_t error;
    json_t* rootJ = json_load_file(data.c_str(), 0, &error);
    if (!rootJ)
        throw RunError(data + ":" + std::to_string(error.line) + ": " + error.text);
    json_t* pathJ = json_object_get(rootJ, "path");
    json_t* textJ = json_object_get(rootJ, "text");
    std::string path = json_is_string(pathJ) ? json_string_value(pathJ) : "";
    std::string text = json_is_string(textJ)
                           ? std::string(json_string_value(textJ), json_string_length(textJ))
                           : "";
    const bool hasText = json_is_string(textJ);
    json_decref(rootJ);
    if (hasText && text.size() > VELLORA_MAX_TEXT_BYTES)
        throw RunError(data + ": its \"text\" is larger than the " +
                       std::to_string(VELLORA_MAX_TEXT_BYTES >> 20) +
                       " MiB a patch may carry: the player refuses it");
    if (!hasText) {
        if (path.empty())
            throw RunError(data + ": neither \"text\" nor \"path\"");
        return path;
    }
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    char folder[] = "/tmp/rack-headless-data-XXXXXX";
    if (!mkdtemp(folder))
        throw RunError(std::string("cannot make a folder in /tmp: ") + std::strerror(errno));
    *copy = std::string(folder) + "/" + (name.empty() || name == ".." ? "Instrument.csd" : name);
    std::ofstream(*copy, std::ios::binary) << text;
    return *copy;
}

int inspectCommand(const Options& options) {
    std::string copy;
    const std::string instrument =
        !options.data.empty()
            ? instrumentOfData(options.data, &copy)
            : options.instrument.empty() ? instrumentPath(options.folder) : options.instrument;
    Inspection inspection =
        inspectInstrument(instrument, !options.instrument.empty() || !options.data.empty());
    if (!copy.empty()) {
        std::remove(copy.c_str());
        rmdir(copy.substr(0, copy.rfind('/')).c_str());
    }
    std::cout << inspection.path << ": " << inspection.controls.size() << " controls, "
              << formatCounts(inspection) << "; panel " << inspection.panelWidth << " x 380\n";
    if (!inspection.voiceInstrument.empty())
        std::cout << "Voices: instrument \"" << inspection.voiceInstrument
                  << "\", one instance per channel (p1 its number + voice / 100, p4 = voice)\n";
    std::cout << "\n" << formatControlTable(inspection) << "\n";
    if (inspection.warnings.empty()) {
        std::cout << "No warnings.\n";
    } else {
        std::cout << inspection.warnings.size()
                  << (inspection.warnings.size() == 1 ? " warning:\n" : " warnings:\n");
        for (const std::string& warning : inspection.warnings)
            std::cout << "  " << warning << "\n";
    }
    std::string messages;
    // A patch's instrument runs only with the user's consent: compiling runs its header.
    if (!options.data.empty())
        return 0;
    if (!compileInstrument(inspection.path, &messages))
        return reportCompileFailure(instrumentErrors(messages, inspection.path), inspection.path);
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
        case Command::Watch:
            return watchCommand(options, runArgumentsOfWatch(arguments));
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
