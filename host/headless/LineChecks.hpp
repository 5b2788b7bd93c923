// inspect's checks of what the plug-in's reader accepts without a word: the numbers inside a
// line's identifiers, pictures that are not there, controls on one spot, a panel too wide, and
// whether the orchestra reads a channel. The reader stays as lenient as it is; these only warn.
#pragma once

#include <InstrumentDescription.hpp>

#include <string>
#include <vector>

namespace headless {

/// Warnings ("line N: ...") about one accepted line: bounds() without four values, a range()
/// with fewer than three or more than five, a comma missing between two numbers, an identifier
/// whose "(" is never closed, colour components outside 0 to 255, a value() that differs from
/// the range's default, and an image whose file is found neither beside the instrument file
/// (folder) nor in the folder above it.
std::vector<std::string> checkWidgetLine(int lineNumber, const std::string& line,
                                         const VelloraControl& control, const std::string& folder);

/// Why a line that the reader skips was probably meant as a control of a type that does not
/// exist ("knob bounds(...)"): its first word is followed by identifiers. Empty otherwise.
std::string unknownTypeReason(const std::string& line, const std::string& typeWord);

/// A warning for a panel wider than Rack users can take in, or that the runner cannot draw;
/// empty for a width that is fine.
std::string panelWidthWarning(int lineNumber, int width);

/// "line N: TYPE at X,Y is on the same spot as line M (TYPE)" for each control placed exactly
/// where an earlier one is. lines[i] is the line of controls[i].
std::vector<std::string> sameSpotWarnings(const std::vector<VelloraControl>& controls,
                                          const std::vector<int>& lines);

/// The orchestra of an instrument file's text, without its comments: what lies between
/// <CsInstruments> and </CsInstruments>, or the whole text when those tags are missing.
std::string orchestraCode(const std::string& text);

/// Whether the orchestra (as orchestraCode gives it) uses the channel: a string that is the
/// channel's name, or for a polyphonic port one that starts with it and a format ("pitch%d"),
/// or the name as a whole word of the code outside strings.
bool orchestraUsesChannel(const std::string& orchestra, const std::string& channel, bool poly);

} // namespace headless
