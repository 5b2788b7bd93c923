/*
 * Turns an instrument file into a control list with host indices and a list of warnings.
 * inspectInstrument takes the control records from VelloraParser and walks the raw text itself,
 * since the warnings need each line as written and the text outside the controls. Each control
 * line goes through checkIdentifiers, checkPoly and checkWidgetLine; whole-list checks for shared
 * channels, panel edges, the voice instrument and orchestra use follow, as they need every record.
 * Warnings are collected as plain strings whose "line N" prefix is parsed back at the end to sort
 * them. The format functions only read the finished Inspection.
 */
#include "Inspect.hpp"

#include "Errors.hpp"
#include "LineChecks.hpp"
#include "Numbers.hpp"
#include "ScoreStarts.hpp"

#include "BoundedFile.hpp"
#include "player/VelloraDefaultPanel.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace headless {

namespace {

// In panel units, like bounds and size: a control whose lower edge passes 380 is reported as
// outside.
constexpr int panelHeight = 380;
// The same 120 is the initial Inspection::panelWidth in the header, so the two must change
// together.
constexpr int defaultPanelWidth = 120;

// The words that make the reader accept a line, and the types that have a meaning of their own.
const char* const acceptedWords[] = {"slider",  "button", "checkbox", "groupbox", "form",
                                     "image",   "light",  "cvinput",  "cvoutput", "combobox",
                                     "cslider", "label",  "screw"};
// Compared as whole words, unlike acceptedWords. A "vslider" line is therefore accepted because it
// contains "slider", but its type is not in this list and inspectInstrument warns about it.
const char* const typeKeywords[] = {"rslider",  "button",   "checkbox", "label",
                                    "combobox", "groupbox", "image",    "light",
                                    "form",     "cvinput",  "cvoutput", "screw"};
// Names are compared whole, without the "(". Those with a colon, such as "colour:0", can only
// match because isWordCharacter counts ':' as part of a word.
const char* const identifiers[] = {
    "text",     "channel",    "file",          "colour",     "outlinecolour", "colour:0",
    "colour:1", "textcolour", "trackercolour", "fontcolour", "bounds",        "size",
    "range",    "value",      "corners",       "poly",       "voice"};

// Exact and case-sensitive, so "Button" or a type with a leading tab is not a keyword.
bool isTypeKeyword(const std::string& word) {
    for (const char* keyword : typeKeywords)
        if (word == keyword)
            return true;
    return false;
}

bool isIdentifier(const std::string& word) {
    for (const char* identifier : identifiers)
        if (word == identifier)
            return true;
    return false;
}

// A substring test: a word passes when an accepted word stands anywhere in it, so "rslider" passes
// through "slider" and "\tbutton" passes through "button". An empty word never passes.
bool containsAcceptedWord(const std::string& word) {
    for (const char* accepted : acceptedWords)
        if (word.find(accepted) != std::string::npos)
            return true;
    return false;
}

// Counts the insertions, deletions and substitutions that turn a into b, keeping a single row of
// the usual table. "buton" to "button" is 1; two swapped letters cost 2, so "from" to "form" is 2.
size_t editDistance(const std::string& a, const std::string& b) {
    // Row 0 is the cost of building each prefix of b from nothing: j insertions for j letters.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            // row[j] still holds the previous row's value here. It must be saved before it is
            // overwritten, because it is the diagonal for the next column.
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 0x7f give where char is signed.
std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// The closest of words to word, if it is close enough to be a slip of the keyboard.
std::string resembling(const std::string& word, const char* const* begin, const char* const* end) {
    // A word that differs only in case wins at once, before any near miss is weighed: "Bounds"
    // gives "bounds". Only word is lowered, so the candidates must be written in lower case.
    for (const char* const* it = begin; it != end; ++it) {
        std::string candidate = *it;
        if (lower(word) == candidate)
            return candidate;
    }
    std::string best;
    // One more than the largest distance allowed below, so the first candidate within its limit is
    // taken.
    size_t bestDistance = 3;
    for (const char* const* it = begin; it != end; ++it) {
        std::string candidate = *it;
        // Short words tolerate one slip and words of six letters or more two. "chanel" is 1 from
        // "channel" and matches; "from" is 2 from "form", which has four letters and allows 1, so
        // it gives no guess.
        size_t allowed = candidate.size() >= 6 ? 2 : 1;
        size_t distance = editDistance(lower(word), candidate);
        // The strict comparison keeps the earlier candidate on a tie, so the order of the word
        // lists decides.
        if (distance <= allowed && distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // Empty when nothing was close enough; the callers test for that and word their warning
    // without a guess, or give none.
    return best;
}

// The colon belongs to names such as "colour:1". Without it the backward walk in checkIdentifiers
// would stop at the colon and see only "1".
bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_';
}

/// Shows tabs, carriage returns and other control bytes, which matter to the reader and are
/// invisible otherwise.
std::string visible(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '\t') {
            result += "\\t";
        } else if (c == '\r') {
            result += "\\r";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            // Four characters and the terminating zero are written, for example \x1b. The cast
            // keeps a negative char from being widened to more hex digits than two.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            result += escaped;
        } else {
            result += c;
        }
    }
    return result;
}

std::string lineWarning(int line, const std::string& text) {
    return "line " + std::to_string(line) + ": " + text;
}

/// The identifiers of one accepted line that the reader will not find, or finds once only.
void checkIdentifiers(int lineNumber, const std::string& line, std::vector<std::string>* warnings) {
    // Holds the identifiers already met in a form the reader accepts. Misspelt or glued ones never
    // get in, so a correct one after them is not called a second one.
    std::vector<std::string> found;
    bool quoted = false;
    for (size_t p = 0; p < line.size(); p++) {
        if (line[p] == '"')
            quoted = !quoted;
        // Only an opening parenthesis outside quotes can end an identifier, so a label text such
        // as "Gain (dB)" raises no warning.
        if (quoted || line[p] != '(')
            continue;
        // Walks back from the "(" over word characters; word is then what touches the parenthesis,
        // and is empty when a blank or a sign stands there.
        size_t start = p;
        while (start > 0 && isWordCharacter(line[start - 1]))
            start--;
        std::string word = line.substr(start, p - start);

        // No word touches the "(". The text before any blanks and tabs is looked at, so "bounds
        // (1,2,3,4)" is reported while a bare parenthesis, or one after an unknown word, passes
        // silently.
        if (word.empty()) {
            size_t end = p;
            while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
                end--;
            size_t wordStart = end;
            while (wordStart > 0 && isWordCharacter(line[wordStart - 1]))
                wordStart--;
            std::string before = line.substr(wordStart, end - wordStart);
            // end < p holds only if at least one blank or tab was stepped over.
            if (end < p && isIdentifier(before))
                warnings->push_back(lineWarning(
                    lineNumber, "\"" + visible(line.substr(wordStart, p + 1 - wordStart)) +
                                    "\" is not read: no blank may stand between " + before +
                                    " and its \"(\""));
            continue;
        }
        // The word opens the line, where the type word belongs. Leaving here also guarantees that
        // line[start - 1] below exists.
        if (start == 0)
            continue;

        // Tested before the character in front, so an unknown word gets one warning about its name
        // and none about its position.
        if (!isIdentifier(word)) {
            std::string guess = resembling(word, std::begin(identifiers), std::end(identifiers));
            warnings->push_back(lineWarning(
                lineNumber, "\"" + word + "(\" is no identifier" +
                                (guess.empty() ? std::string(" the plug-in reads; ignored")
                                               : "; did you mean \"" + guess + "(\"?")));
            continue;
        }
        // Exactly one kind of separator counts, the space. In "bounds(1,2,3,4),channel(" the
        // character before "channel" is a comma, and a tab, though it looks like a blank, fails
        // too.
        char before = line[start - 1];
        if (before != ' ') {
            std::string glue = before == '\t' ? "a tab" : std::string("\"") + before + "\"";
            warnings->push_back(lineWarning(lineNumber, "\"" + word + "(\" follows " + glue +
                                                            " instead of a blank, so it is "
                                                            "not read"));
            continue;
        }
        if (std::find(found.begin(), found.end(), word) != found.end())
            warnings->push_back(lineWarning(lineNumber, "a second \"" + word +
                                                            "(\" is ignored: only the first "
                                                            "counts"));
        else
            found.push_back(word);
    }
}

/// Why a line that the reader skips looks as if it was meant to be a control, or empty.
std::string skippedLineReason(const std::string& line, const std::string& typeWord) {
    // A leading blank makes the type word empty in the caller, so the word that was probably meant
    // is cut out here, up to the next blank, tab or "(".
    if (!line.empty() && line[0] == ' ') {
        // A line of blanks and tabs alone has no word and is no mistake.
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            return "";
        size_t end = line.find_first_of(" \t(", start);
        std::string word = line.substr(start, end == std::string::npos ? end : end - start);
        if (containsAcceptedWord(word))
            return "starts with a blank, so \"" + word + "\" is skipped";
        return "";
    }
    // Without any space there is no type word at all. "button\tbounds(1,2,3,4)" lands here: the
    // word is cut at the tab, contains "button" and is reported. The first character must be a
    // letter, which keeps tags out.
    if (line.find(' ') == std::string::npos) {
        std::string word = line.substr(0, line.find_first_of("\t\r("));
        if (!word.empty() && std::isalpha(static_cast<unsigned char>(word[0])) &&
            containsAcceptedWord(word))
            return "\"" + visible(word) + "\" is skipped: a type word must be followed by a blank";
        return "";
    }
    // Tags, numbers and signs in front are not taken for misspelt types.
    if (typeWord.empty() || !std::isalpha(static_cast<unsigned char>(typeWord[0])))
        return "";
    // The caller passes words that hold no accepted word, so what is left to find is a near miss:
    // "buton" gives "button", and "Button", which the case-sensitive test refused, gives it too.
    std::string guess = resembling(typeWord, std::begin(typeKeywords), std::end(typeKeywords));
    if (guess.empty())
        return "";
    return "\"" + visible(typeWord) +
           "\" is no type word, so the line is skipped; did you mean \"" + guess + "\"?";
}

/// Far above any instrument; a file is read whole only up to this, and never a FIFO or device.
constexpr size_t inspectedBytes = 64u << 20;

std::string readWholeFile(const std::string& path) {
    std::string text;
    // The limit bounds what is read into memory; every status other than OK ends in a RunError, so
    // callers never see partial text.
    VelloraReadStatus status = velloraReadFile(path, inspectedBytes, text);
    // Only the missing case quotes errno, and does so straight after the call, before another
    // library call could change it.
    if (status == VELLORA_READ_MISSING)
        throw RunError(path + ": cannot read: " + std::strerror(errno));
    if (status != VELLORA_READ_OK)
        throw RunError(path + ": " + velloraReadProblem(status, inspectedBytes));
    return text;
}

// stat follows symbolic links, so a link to a folder counts as one. A path that does not exist
// gives false, and instrumentPath then reports it when it tries to open it as a file.
bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string describeBounds(const VelloraControl& control) {
    std::ostringstream out;
    // A form has no bounds: its size() sets the panel's width.
    if (control.type == "form") {
        // Shows the width that the panel check will use: a form without a positive width is listed
        // as size(120).
        out << "size(" << (control.sizeWidth > 0 ? control.sizeWidth : defaultPanelWidth) << ")";
        return out.str();
    }
    out << control.bounds[0] << "," << control.bounds[1] << "," << control.bounds[2] << ","
        << control.bounds[3];
    return out.str();
}

/// The rectangle a control covers on the panel, or false for one that draws nothing there.
bool panelExtent(const VelloraControl& control, int* x, int* y, int* width, int* height) {
    const std::string& type = control.type;
    // Types outside the keyword list get no widget, and a form is the panel itself. The output
    // arguments stay unset on false, so the caller must not read them.
    if (!isTypeKeyword(type) || type == "form")
        return false;
    *x = control.bounds[0];
    *y = control.bounds[1];
    *width = control.bounds[2];
    *height = control.bounds[3];
    // Ports and screws take their size from their pictures: only the corner is known here.
    if (type == "cvinput" || type == "cvoutput" || type == "screw")
        *width = *height = 1;
    // A light's disc is as high as its box is wide.
    if (type == "light")
        *height = *width;
    return true;
}

// Parameter and light are decided by the record's flags, ports by the type. nullptr marks a
// control whose channel need not appear in the orchestra, which inspectInstrument uses to skip it.
const char* channelRole(const VelloraControl& control) {
    if (control.isParameter)
        return "parameter";
    if (control.isLight)
        return "light";
    if (control.type == "cvinput")
        return "input";
    if (control.type == "cvoutput")
        return "output";
    return nullptr;
}

std::string plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

/// poly() that the reader clamps into 1..16, or that a type other than a CV port ignores.
void checkPoly(int lineNumber, const std::string& line, const VelloraControl& control,
               std::vector<std::string>* warnings) {
    // The leading blank is part of the key because the reader wants one before an identifier; a
    // glued poly( is left to checkIdentifiers.
    if (line.find(" poly(") == std::string::npos)
        return;
    // Taken from the line as written, since control.poly holds the value after the reader has
    // adjusted it and would hide the difference.
    const std::string written = VelloraParser::getParameter(line, " poly(");
    if (control.type != "cvinput" && control.type != "cvoutput") {
        warnings->push_back(lineWarning(
            lineNumber, "poly(" + visible(written) + ") has no effect on " + visible(control.type) +
                            ": only cvinput and cvoutput are polyphonic"));
        return;
    }
    double asked = 0;
    // Comparing the written number with the kept one catches clamping: for poly(20) the record
    // holds 16, and 20 != 16 gives the warning. Text that is no number is caught by the first
    // test, before asked is used.
    if (!parseNumber(written, &asked) || asked != control.poly)
        warnings->push_back(lineWarning(
            lineNumber,
            "poly(" + visible(written) + ") is not a whole number from 1 to 16: the port has " +
                std::to_string(control.poly) + (control.poly == 1 ? " channel" : " channels")));
}

} // namespace

// Accepts a plain path unchanged after checking that it opens. For a folder it reads the slug from
// plugin.json and builds folder/slug.csd, throwing a separate message for each step that fails.
std::string instrumentPath(const std::string& folderOrFile) {
    if (!isDirectory(folderOrFile)) {
        std::ifstream probe(folderOrFile);
        if (!probe)
            throw RunError(folderOrFile + ": no such folder or file");
        return folderOrFile;
    }
    std::string folder = folderOrFile;
    // Drops trailing slashes so that paths in messages read cleanly; the size test keeps "/"
    // itself from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string manifestPath = folder + "/plugin.json";
    std::ifstream in(manifestPath);
    if (!in)
        throw RunError(manifestPath + ": missing; is " + folder + " a plug-in folder?");
    // With exceptions switched off, a syntax error comes back as a discarded value, which is
    // turned into a RunError naming the file.
    nlohmann::json manifest = nlohmann::json::parse(in, nullptr, false);
    if (manifest.is_discarded())
        throw RunError(manifestPath + ": not valid JSON");
    // The order matters: the type of the manifest is tested before the lookup and the type of the
    // slug before get, which would otherwise throw a JSON exception instead of a RunError.
    if (!manifest.is_object() || !manifest.contains("slug") || !manifest["slug"].is_string() ||
        manifest["slug"].get<std::string>().empty())
        throw RunError(manifestPath + ": no \"slug\"");
    const std::string instrument = folder + "/" + manifest["slug"].get<std::string>() + ".csd";
    if (!std::ifstream(instrument))
        throw RunError(folder + " holds no " + manifest["slug"].get<std::string>() +
                       ".csd: the player needs --instrument FILE.csd");
    return instrument;
}

// The raw text is read first, so an unreadable or oversized file throws here before the parser
// opens the same path.
Inspection inspectInstrument(const std::string& path, bool forPlayer) {
    const std::string text = readWholeFile(path);
    Inspection inspection;
    inspection.path = path;
    const VelloraWidgetSection section = VelloraParser::readWidgetSection(path);
    const std::vector<VelloraControl>& controls = section.controls;
    std::vector<std::string> allLines;

    // The reader's walk over the lines, repeated to learn which line gave which record.
    std::vector<int> controlLines;
    std::vector<std::string> controlTexts;
    // Collects every line that is not accepted as a control. The control lines must stay out, or a
    // control's own channel("gain") could count as a use of that channel in the orchestra.
    std::string otherText;
    int csoundPartFrom = 0;
    bool sectionOver = false;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); number++) {
        allLines.push_back(line);
        // The first line containing "</" ends the widget section for good, whatever tag it closes.
        // It and all later lines go to otherText.
        if (sectionOver || line.find("</") != std::string::npos) {
            sectionOver = true;
            otherText += line + "\n";
            continue;
        }
        // Keeps the first line with the tag. A control found after it means that no closing tag
        // came before the Csound part.
        if (!csoundPartFrom && line.find("<CsoundSynthesizer") != std::string::npos)
            csoundPartFrom = number;
        // Only a space ends the type word. A line that begins with a space gives an empty word and
        // is skipped, while a leading tab stays in the word.
        std::string::size_type blank = line.find(' ');
        std::string typeWord = blank == std::string::npos ? "" : line.substr(0, blank);
        // Comment lines are skipped silently. Other skipped lines get at most one warning, with
        // the spelling guess tried first and unknownTypeReason only when that finds nothing.
        if (line.find(';') == 0 || !containsAcceptedWord(typeWord)) {
            if (line.find(';') != 0) {
                std::string reason = skippedLineReason(line, typeWord);
                if (reason.empty())
                    reason = unknownTypeReason(line, typeWord);
                if (!reason.empty())
                    inspection.warnings.push_back(lineWarning(number, reason));
            }
            otherText += line + "\n";
            continue;
        }
    }
    // The reader's limits leave lines out; it says which lines gave its records.
    controlLines = section.lines;
    // Line numbers start at 1 and allLines at 0. The walk above stores every line, including those
    // after the section, so each number the reader reports has its text.
    for (int number : controlLines)
        controlTexts.push_back(allLines[number - 1]);
    for (const std::string& notice : section.limitNotices)
        inspection.warnings.push_back(notice);
    // The loop below pairs controls[i] with controlLines[i] and controlTexts[i], so lists of
    // different length would tie warnings to the wrong lines.
    if (controlLines.size() != controls.size())
        throw RunError(path + ": read " + std::to_string(controls.size()) +
                       " controls where its lines hold " + std::to_string(controlLines.size()));

    for (size_t i = 0; i < controls.size(); i++) {
        const VelloraControl& control = controls[i];
        // Each kind of control has its own counter, raised in file order. The second cvinput
        // becomes "input 1" however many parameters stand between, and controls of no kind keep an
        // empty index.
        InspectedControl row{controlLines[i], control, ""};
        if (control.isParameter)
            row.hostIndex = "param " + std::to_string(inspection.parameters++);
        else if (control.type == "cvinput")
            row.hostIndex = "input " + std::to_string(inspection.inputs++);
        else if (control.type == "cvoutput")
            row.hostIndex = "output " + std::to_string(inspection.outputs++);
        else if (control.type == "light")
            row.hostIndex = "light " + std::to_string(inspection.lights++);
        // Overwritten by every form, so the last one sets the width. It may end up 0, which is why
        // the panel check below falls back to the default.
        if (control.type == "form")
            inspection.panelWidth = control.sizeWidth;
        inspection.controls.push_back(row);

        // A control in the Csound part gets that warning alone, not the one on its type as well,
        // because the misplaced section is the cause to mend first.
        const int number = controlLines[i];
        if (csoundPartFrom && number > csoundPartFrom)
            inspection.warnings.push_back(lineWarning(
                number, "\"" + visible(control.type) + "\" in the Csound part is read as a " +
                            "control: the widget section runs to the first line with \"</\""));
        else if (!isTypeKeyword(control.type))
            inspection.warnings.push_back(lineWarning(
                number, (control.type[0] == '\t' ? std::string("starts with a tab, so its ")
                                                 : std::string("")) +
                            "type \"" + visible(control.type) +
                            "\" is none of rslider, button, checkbox, combobox, label, "
                            "groupbox, image, light, cvinput, cvoutput, screw, form: it gets no "
                            "widget, parameter or channel"));
        checkIdentifiers(number, controlTexts[i], &inspection.warnings);
        checkPoly(number, controlTexts[i], control, &inspection.warnings);
        // The instrument's own folder, against which image files are looked up; a bare file name
        // means the current directory.
        const std::string::size_type slash = path.rfind('/');
        for (const std::string& warning :
             checkWidgetLine(number, controlTexts[i], control,
                             slash == std::string::npos ? std::string(".") : path.substr(0, slash)))
            inspection.warnings.push_back(warning);
        if (control.type == "form") {
            const std::string wide = panelWidthWarning(number, control.sizeWidth);
            if (!wide.empty())
                inspection.warnings.push_back(wide);
        }
    }
    for (const std::string& warning : sameSpotWarnings(controls, controlLines))
        inspection.warnings.push_back(warning);
    // These and the voice checks below concern the whole list, so they run once after the loop.
    for (const std::string& collision : VelloraParser::getChannelCollisions(controls))
        inspection.warnings.push_back(collision);
    inspection.voiceInstrument = VelloraParser::getVoiceInstrument(controls);
    const std::string& voice = inspection.voiceInstrument;
    // This test must come first: the name is pasted into the regular expression of the next
    // branch, and only letters, digits and _ are sure to have no special meaning there. The
    // expression also accepts a name in a list, such as "instr 1, Pluck".
    if (!voice.empty() && !std::regex_match(voice, std::regex("[A-Za-z_][A-Za-z0-9_]*")))
        inspection.warnings.push_back("voice(\"" + visible(voice) +
                                      "\") is no instrument name: letters, digits and _ only");
    else if (!voice.empty() &&
             !std::regex_search(
                 otherText, std::regex("\\binstr\\s+([^\\n]*,\\s*)?" + voice + "\\s*(,|$|\\n|;)")))
        inspection.warnings.push_back("voice(\"" + visible(voice) +
                                      "\") names no instrument of the orchestra");

    // Maps each channel name to the controls that carry it, in file order. Controls without a
    // channel are left out, or they would all seem to share the empty name.
    std::map<std::string, std::vector<size_t>> users;
    for (size_t i = 0; i < inspection.controls.size(); i++)
        if (!inspection.controls[i].control.channel.empty())
            users[inspection.controls[i].control.channel].push_back(i);
    for (const auto& entry : users) {
        if (entry.second.size() < 2)
            continue;
        std::string where;
        // Both flags end up true only when a port and some other control use the name, which earns
        // the extra sentence.
        bool port = false, other = false;
        for (size_t i : entry.second) {
            const VelloraControl& control = inspection.controls[i].control;
            (control.type == "cvinput" || control.type == "cvoutput" ? port : other) = true;
            where += (where.empty() ? "" : ", ") + std::string("line ") +
                     std::to_string(inspection.controls[i].line) + " (" + visible(control.type) +
                     ")";
        }
        std::string warning = "channel \"" + visible(entry.first) + "\" is shared by " +
                              std::to_string(entry.second.size()) + " controls: " + where;
        if (port && other)
            warning += "; a port's audio channel cannot share its name with a control channel";
        inspection.warnings.push_back(warning);
    }

    // The same fallback as in describeBounds, so the table and the warning speak of the same
    // width.
    const int width = inspection.panelWidth > 0 ? inspection.panelWidth : defaultPanelWidth;
    for (const InspectedControl& row : inspection.controls) {
        int x, y, w, h;
        if (!panelExtent(row.control, &x, &y, &w, &h))
            continue;
        // A control may touch the edge: a port at x 119 on a panel of 120 gives 119 + 1 = 120 and
        // passes, at 120 it is reported. The sums are made in long so that large bounds do not
        // overflow where long is wider than int.
        if (x < 0 || y < 0 || static_cast<long>(x) + w > width ||
            static_cast<long>(y) + h > panelHeight)
            inspection.warnings.push_back(lineWarning(
                row.line, visible(row.control.type) + " at " + describeBounds(row.control) +
                              " lies outside the panel (" + std::to_string(width) + " x " +
                              std::to_string(panelHeight) + ")"));
    }

    // Comments are stripped first, so a channel named only in a comment still counts as unused.
    const std::string orchestra = orchestraCode(otherText);
    for (const InspectedControl& row : inspection.controls) {
        // Labels, images and other controls without a role are not expected in the orchestra. The
        // empty-channel test also keeps an empty name from reaching orchestraUsesChannel.
        const char* role = channelRole(row.control);
        if (role && !row.control.channel.empty() &&
            !orchestraUsesChannel(orchestra, row.control.channel, row.control.poly > 0))
            inspection.warnings.push_back(lineWarning(
                row.line, std::string(role) + " channel \"" + visible(row.control.channel) +
                              "\" never appears in the orchestra"));
    }

    if (inspection.controls.empty() && !forPlayer)
        inspection.warnings.push_back("the widget section holds no controls");
    // The player's default panel gives knobs to declared channels only.
    if (inspection.controls.empty() && forPlayer) {
        // With no controls there are no declared channels, hence the empty list.
        const std::vector<std::string> undeclared =
            velloraUndeclaredChannelReads(text, std::vector<std::string>());
        if (!undeclared.empty())
            inspection.warnings.push_back(velloraUndeclaredHeading(undeclared) + ": " +
                                          VELLORA_UNDECLARED_DETAIL);
    }
    // A voice instrument is started by the module itself, one instance per voice.
    if (voice.empty() && !startsAnInstrument(text))
        inspection.warnings.push_back("no score event starts an instrument; play it with MIDI");
    std::stable_sort(inspection.warnings.begin(), inspection.warnings.end(),
                     [](const std::string& a, const std::string& b) {
                         int lineA = 0, lineB = 0;
                         std::sscanf(a.c_str(), "line %d", &lineA);
                         std::sscanf(b.c_str(), "line %d", &lineB);
                         return lineA < lineB;
                     });
    return inspection;
}

std::string formatControlTable(const Inspection& inspection) {
    std::ostringstream out;
    char row[512];
    // The heading and the rows below use the same column widths, which have to be changed
    // together.
    std::snprintf(row, sizeof row, "%5s  %-10s  %-18s  %-19s  %s\n", "line", "type", "channel",
                  "bounds", "host index");
    out << row;
    for (const InspectedControl& control : inspection.controls) {
        // A dash marks an empty cell, while real channel names are quoted so that blanks in them
        // can be seen.
        std::string channel =
            control.control.channel.empty() ? "-" : "\"" + visible(control.control.channel) + "\"";
        std::string index = control.hostIndex.empty() ? "-" : control.hostIndex;
        // The numbered channels run from 1 to the count: channel "cv" with poly 3 shows ", poly 3
        // ("cv1" to "cv3")". A poly of 0 adds nothing.
        if (control.control.poly != 0)
            index += ", poly " + std::to_string(control.control.poly) + " (\"" +
                     visible(control.control.channel) + "1\" to \"" +
                     visible(control.control.channel) + std::to_string(control.control.poly) +
                     "\")";
        std::snprintf(row, sizeof row, "%5d  %-10s  %-18s  %-19s  %s\n", control.line,
                      visible(control.control.type).c_str(), channel.c_str(),
                      describeBounds(control.control).c_str(), index.c_str());
        out << row;
    }
    return out.str();
}

// Each count takes its own singular or plural, and zero counts are printed too: "0 inputs".
std::string formatCounts(const Inspection& inspection) {
    return plural(inspection.parameters, "parameter") + ", " + plural(inspection.inputs, "input") +
           ", " + plural(inspection.outputs, "output") + ", " + plural(inspection.lights, "light");
}

} // namespace headless
