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
    if (type != CSOUNDMSG_ERROR || !messages)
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
    messages->errors.append(text.data(), static_cast<size_t>(length));
}

std::string firstCompileError(const std::string& errors) {
    size_t start = errors.find(ERROR_MARK);
    if (start == std::string::npos) {
        // Some failures (an unreadable file, an unknown option) come without the mark, as the
        // last of the messages Csound marks as errors (it marks its progress reports too).
        size_t end = errors.size();
        while (end > 0 && isBlank(errors[end - 1]))
            --end;
        size_t begin = errors.rfind('\n', end == 0 ? 0 : end - 1);
        begin = begin == std::string::npos ? 0 : begin + 1;
        return collapse(errors.substr(begin, end - begin));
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
