// Csound's complaints about an instrument that does not compile, in the form that editors jump to.
#pragma once

#include <string>
#include <vector>

namespace headless {

struct CsoundError {
    /// The file Csound names (an included file for an error inside it), else the instrument.
    std::string file;
    /// From 1, as Csound gives it; 0 when Csound names no line.
    int line = 0;
    /// One line, blanks collapsed.
    std::string message;
};

/// The errors in Csound's messages of a failed compile of `instrument`, in order: of the last
/// compile, where the messages end with several, each closed by "Csound could not compile".
/// Colour codes are ignored. When Csound marks nothing as an error (a missing #include, a broken
/// CSD structure), its remaining complaints are returned without a line.
std::vector<CsoundError> findCsoundErrors(const std::string& messages,
                                          const std::string& instrument);

/// Csound's messages without the terminal colour codes and NUL bytes it mixes in.
std::string withoutColourCodes(const std::string& messages);

/// "FILE:LINE: error: MESSAGE", or "FILE: error: MESSAGE" without a line.
std::string formatCsoundError(const CsoundError& error);

/// Compiles `instrument` with the options a module uses and returns whether it compiled; what
/// Csound said goes to *messages.
bool compileInstrument(const std::string& instrument, std::string* messages);

} // namespace headless
