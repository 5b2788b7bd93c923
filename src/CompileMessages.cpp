#include "CompileMessages.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

const char* const ERROR_MARK = "error:";

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

/// Runs of blanks and line ends become one space; none at either end.
std::string collapse(const std::string& text) {
    std::string result;
    bool pendingSpace = false;
    for (char c : text) {
        if (isBlank(c)) {
            pendingSpace = !result.empty();
        } else {
            if (pendingSpace)
                result += ' ';
            result += c;
            pendingSpace = false;
        }
    }
    return result;
}

std::string trimPunctuation(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ',' || text[end - 1] == ':' || isBlank(text[end - 1])))
        --end;
    return text.substr(0, end);
}

size_t skipBlanks(const std::string& text, size_t at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

/// Where "line N" or "Line N" starts in text, from `from` on; npos when nowhere.
size_t findLineNumber(const std::string& text, size_t from) {
    for (size_t at = from; at + 5 < text.size(); ++at) {
        if ((text[at] == 'l' || text[at] == 'L') && text.compare(at + 1, 4, "ine ") == 0 &&
            isDigit(text[at + 5]) && (at == 0 || !std::isalnum((unsigned char)text[at - 1])))
            return at;
    }
    return std::string::npos;
}

/// Takes "line N" (with a colon after it, if any) out of text and returns N; "" when absent.
std::string takeLineNumber(std::string& text, size_t from) {
    size_t at = findLineNumber(text, from);
    if (at == std::string::npos)
        return std::string();
    size_t end = at + 5;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    std::string number = text.substr(at + 5, end - at - 5);
    if (end < text.size() && text[end] == ':')
        ++end;
    text.erase(at, end - at);
    return number;
}

/// Csound's reports of its progress that it sends as errors: they never say what went wrong.
bool isProgressReport(const std::string& line) {
    const char* const reports[] = {
        "UnifiedCSD:",           "orchname:",    "scorename:",       "end of score",   "overall ",
        "errors in performance", "Elapsed time", "--Csound version", "Csound version", "libsndfile",
        "STARTING FILE",         "Creating ",    "Parsing ",         "WARNING"};
    for (const char* report : reports)
        if (line.compare(0, std::string(report).size(), report) == 0)
            return true;
    return line.find(" errors in performance") != std::string::npos;
}

} // namespace

void VelloraCompileMessages::receive(CSOUND* instance, int attributes, const char* format,
                                     va_list arguments) {
    const int type = attributes & CSOUNDMSG_TYPE_MASK;
    va_list forwarded;
    va_copy(forwarded, arguments);
    vfprintf(type == CSOUNDMSG_STDOUT ? stdout : stderr, format, forwarded);
    va_end(forwarded);

    VelloraCompileMessages* messages =
        static_cast<VelloraCompileMessages*>(csoundGetHostData(instance));
    if (!messages)
        return;
    va_list measured;
    va_copy(measured, arguments);
    int length = vsnprintf(NULL, 0, format, measured);
    va_end(measured);
    if (length <= 0)
        return;
    std::vector<char> text(static_cast<size_t>(length) + 1);
    va_list kept;
    va_copy(kept, arguments);
    vsnprintf(text.data(), text.size(), format, kept);
    va_end(kept);
    const std::string message(text.data(), static_cast<size_t>(length));
    if (type != CSOUNDMSG_ERROR) {
        if (!collapse(message).empty())
            messages->lastMessage = message;
        return;
    }
    const std::string reason = collapse(messages->lastMessage);
    if (message.compare(0, 18, "Reading CSD failed") == 0 && !reason.empty() &&
        !isProgressReport(reason))
        messages->errors += reason + "\n";
    messages->errors += message;
}

std::string firstCompileError(const std::string& errors) {
    size_t start = errors.find(ERROR_MARK);
    if (start == std::string::npos) {
        // Some failures (an unreadable file, a file that is no instrument, an unknown option)
        // come without the mark, among progress reports that Csound sends as errors too. The
        // first line of another kind is the cause; what follows it is the consequence ("Reading
        // CSD failed" after "Could not find <CsoundSynthesizer> tag").
        // Csound's own marks of a failure in its text, when there is one: an instrument 0 that
        // fails as it starts ("INIT ERROR in instr 0 ... line 22: ..."), a command line it
        // cannot read ("Csound Command ERROR: ..."); its reports of progress come first.
        for (size_t begin = 0; begin < errors.size();) {
            size_t end = errors.find('\n', begin);
            if (end == std::string::npos)
                end = errors.size();
            std::string line = collapse(errors.substr(begin, end - begin));
            begin = end + 1;
            if (line.find("ERROR") == std::string::npos)
                continue;
            const std::string number = takeLineNumber(line, 0);
            line = trimPunctuation(collapse(line));
            return number.empty() ? line : "line " + number + ": " + line;
        }
        std::string last;
        for (size_t begin = 0; begin < errors.size();) {
            size_t end = errors.find('\n', begin);
            if (end == std::string::npos)
                end = errors.size();
            const std::string line = collapse(errors.substr(begin, end - begin));
            begin = end + 1;
            if (line.empty())
                continue;
            if (!isProgressReport(line))
                return line;
            last = line;
        }
        return last;
    }
    // Csound sometimes repeats the mark: "error:  error: opcode ... not found, line 11".
    size_t from = skipBlanks(errors, start + 6);
    while (errors.compare(from, 6, ERROR_MARK) == 0)
        from = skipBlanks(errors, from + 6);

    // The error ends at the next one, at the quoted source line (" >>> code <<<"), or after the
    // location clause " from file NAME (N)," and the "line N:" that may follow it.
    size_t end = std::min(errors.find(ERROR_MARK, from), errors.find(">>>", from));
    std::string text = errors.substr(from, end == std::string::npos ? end : end - from);
    std::string number;
    size_t fromFile = text.find("from file ");
    if (fromFile != std::string::npos) {
        size_t clauseEnd = text.find("),", fromFile);
        clauseEnd = clauseEnd == std::string::npos ? text.size() : clauseEnd + 2;
        if (findLineNumber(text, clauseEnd) == skipBlanks(text, clauseEnd))
            number = takeLineNumber(text, clauseEnd);
        text.erase(fromFile);
    }
    if (number.empty())
        number = takeLineNumber(text, 0);
    std::string message = trimPunctuation(collapse(text));
    return number.empty() ? message : "line " + number + ": " + message;
}
