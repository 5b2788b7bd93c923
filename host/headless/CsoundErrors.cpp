#include "CsoundErrors.hpp"
#include "OutputCapture.hpp"

#include <CsoundInstrument.hpp>

#include <csound/csound.h>

#include <cstdarg>
#include <cstdio>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace headless {

namespace {

/// Drops terminal colour codes and the NUL bytes Csound prints inside its source quotes.
std::string plainText(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            i += 2;
            while (i < text.size() && !(text[i] >= '@' && text[i] <= '~'))
                i++;
            continue;
        }
        if (text[i] != '\0' && text[i] != '\r')
            result += text[i];
    }
    return result;
}

std::string collapseBlanks(const std::string& text) {
    std::string result;
    for (char c : text) {
        if ((c == ' ' || c == '\t') && (result.empty() || result.back() == ' '))
            continue;
        result += c == '\t' ? ' ' : c;
    }
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    return result;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

/// Csound's reports of what it did (its banner, the end of a performance and its figures): not
/// errors, whichever stream they come on.
const char* const routineReports[] = {"UnifiedCSD:",
                                      "orchname:",
                                      "scorename:",
                                      "WARNING",
                                      "end of score",
                                      "overall ",
                                      "errors in performance",
                                      "Elapsed time",
                                      "--Csound version",
                                      "Csound version",
                                      "libsndfile",
                                      "STARTING FILE",
                                      "Creating ",
                                      "Parsing ",
                                      "rtaudio:",
                                      "rtmidi:",
                                      "graphics suppressed",
                                      "displays suppressed",
                                      "0dBFS level",
                                      "sr = ",
                                      "Score finished",
                                      "SECTION ",
                                      "inactive allocs",
                                      "Csound tidy up",
                                      "Reading options",
                                      "virtual_keyboard",
                                      "PortMIDI",
                                      "PortAudio",
                                      "audio buffered",
                                      "writing ",
                                      "sorting score",
                                      "Multithread",
                                      "B  ",
                                      "new alloc"};

bool isRoutineReport(const std::string& line) {
    for (const char* report : routineReports)
        if (startsWith(line, report))
            return true;
    return line.find(" errors in performance") != std::string::npos;
}

/// The lines with which Csound closes every failed compile; they say nothing about the cause.
bool isClosingChatter(const std::string& line) {
    return startsWith(line, "Parsing failed") || startsWith(line, "Stopping on parser failure") ||
           startsWith(line, "cannot compile orchestra");
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

/// An included file as Csound names it, made findable from anywhere when it lies beside the
/// instrument.
std::string locate(const std::string& file, const std::string& instrument) {
    if (file.empty() || file[0] == '/')
        return file;
    const std::string::size_type slash = instrument.rfind('/');
    if (slash == std::string::npos)
        return file;
    const std::string beside = instrument.substr(0, slash + 1) + file;
    return fileExists(beside) ? beside : file;
}

/// Where an "error:" starts: at the start of a line, or glued to the end of the previous
/// message's "from file X (1)," as Csound prints it.
std::vector<size_t> errorStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t at = text.find("error:"); at != std::string::npos; at = text.find("error:", at + 1))
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == ',')
            starts.push_back(at);
    return starts;
}

CsoundError readError(const std::string& segment, const std::string& instrument) {
    static const std::regex lineNumber("\\b[Ll]ine:? ([0-9]+)");
    static const std::regex fromFile("from file (.+?) \\([0-9]+\\),");
    CsoundError error;
    error.file = instrument;
    std::vector<std::string> lines = splitLines(segment.substr(6));
    bool haveMessage = false, haveLine = false, haveFile = false;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string line = collapseBlanks(lines[i]);
        // The echo of the offending source, which may hold any text.
        if (startsWith(line, ">>>"))
            continue;
        if (!haveMessage) {
            if (line.empty())
                continue;
            error.message = line;
            haveMessage = true;
            // "...with matching argument types:" is finished by the next line, "Found: ...".
            if (error.message.back() == ':') {
                for (size_t j = i + 1; j < lines.size(); j++) {
                    std::string next = collapseBlanks(lines[j]);
                    if (next.empty())
                        continue;
                    if (startsWith(next, "Found:"))
                        error.message += " " + next;
                    break;
                }
            }
            continue;
        }
        std::smatch match;
        if (!haveFile && std::regex_search(line, match, fromFile)) {
            error.file = locate(match[1].str(), instrument);
            haveFile = true;
        }
        if (!haveLine && std::regex_search(line, match, lineNumber)) {
            error.line = std::stoi(match[1].str().substr(0, 9));
            haveLine = true;
        }
    }
    return error;
}

} // namespace

std::vector<CsoundError> findCsoundErrors(const std::string& messages,
                                          const std::string& instrument) {
    std::string text = plainText(messages);
    // A module made again at the run's rate compiles twice: the last compile is the one that
    // counts.
    const std::string failure = "Csound could not compile";
    const std::string::size_type last = text.rfind(failure);
    if (last != std::string::npos && last > 0) {
        const std::string::size_type previous = text.rfind(failure, last - 1);
        const std::string::size_type from =
            previous == std::string::npos ? 0 : previous + failure.size();
        text = text.substr(from, last - from);
    }
    std::vector<CsoundError> errors;
    const std::vector<size_t> starts = errorStarts(text);
    for (size_t i = 0; i < starts.size(); i++) {
        std::string segment = text.substr(
            starts[i], (i + 1 < starts.size() ? starts[i + 1] : text.size()) - starts[i]);
        for (const char* end :
             {"Parsing failed", "Stopping on parser failure", "cannot compile orchestra"}) {
            std::string::size_type at = segment.find(end);
            if (at != std::string::npos)
                segment.resize(at);
        }
        CsoundError error = readError(segment, instrument);
        if (!error.message.empty())
            errors.push_back(error);
    }
    if (!errors.empty())
        return errors;

    // Nothing marked: what Csound said before it gave up, less its routine reports.
    for (const std::string& raw : splitLines(text)) {
        const std::string line = collapseBlanks(raw);
        if (line.empty() || isClosingChatter(line) || isRoutineReport(line))
            continue;
        errors.push_back(CsoundError{instrument, 0, line});
    }
    return errors;
}

std::string withoutColourCodes(const std::string& messages) {
    return plainText(messages);
}

std::string formatCsoundError(const CsoundError& error) {
    return error.file + (error.line > 0 ? ":" + std::to_string(error.line) : std::string()) +
           ": error: " + error.message;
}

bool compileInstrument(const std::string& instrument, std::string* messages) {
    // As a module compiles it, options and all, so that an option a module overrides (a device, a
    // MIDI file) fails no compile here either. Only the compile's messages: the instance reports
    // on its performance when it goes.
    OutputCapture capture;
    VelloraCsoundInstrument compiled(instrument, 44100.f);
    *messages = capture.text();
    return compiled.compiled();
}

} // namespace headless
