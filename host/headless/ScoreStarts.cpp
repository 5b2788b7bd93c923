#include "ScoreStarts.hpp"
#include "LineChecks.hpp"

#include <regex>

namespace headless {

namespace {

/// The opcodes that start an instance from orchestra code, and those that compile or run code
/// that may.
const char* const STARTING_OPCODES =
    "alwayson|schedule|schedulek|schedwhen|schedkwhen|schedkwhennamed|event|event_i|"
    "scoreline|scoreline_i|readscore|nstance|turnon|evalstr|compilestr|compileorc|compilecsd|"
    "pyrun|pyruni|pyexec|pyexeci|lua_exec";

/// The score between its tags without its comments; `readable` is false when the score is made
/// by a program (bin="...").
std::string scoreOf(const std::string& text, bool* readable) {
    *readable = true;
    const std::string::size_type tag = text.find("<CsScore");
    if (tag == std::string::npos)
        return "";
    const std::string::size_type open = text.find('>', tag);
    const std::string::size_type close = text.find("</CsScore>", tag);
    if (open == std::string::npos || close == std::string::npos || close < open)
        return "";
    if (text.substr(tag, open - tag).find("bin") != std::string::npos)
        *readable = false;
    const std::string score = text.substr(open + 1, close - open - 1);
    static const std::regex comments(";[^\n]*|/\\*[\\s\\S]*?\\*/");
    return std::regex_replace(score, comments, " ");
}

} // namespace

bool startsAnInstrument(const std::string& text) {
    if (text.find("<CsInstruments>") == std::string::npos)
        return true;
    bool readable = true;
    const std::string score = scoreOf(text, &readable);
    // An i statement: the letter alone, then its instrument (a number, a name, a macro, an
    // expression, or a carried value).
    static const std::regex iStatement("(^|\\s)i[ \\t]*[0-9.\"$\\[+^-]");
    if (!readable || score.find("#include") != std::string::npos ||
        std::regex_search(score, iStatement))
        return true;
    const std::string orchestra = orchestraCode(text);
    static const std::regex starting(std::string("\\b(") + STARTING_OPCODES + ")\\b");
    return orchestra.find("#include") != std::string::npos ||
           std::regex_search(orchestra, starting);
}

} // namespace headless
