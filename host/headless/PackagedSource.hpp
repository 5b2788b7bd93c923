// The instrument file that a plug-in folder's instrument was copied from, which scripts/package.sh
// records beside the copy: messages about the copy name the file that the author edits.
#pragma once

#include <string>

namespace headless {

/// The file that `instrument` was packaged from, when the package records one ("NAME.csd.source"
/// beside it) and that file still exists; empty otherwise.
std::string recordedSource(const std::string& instrument);

/// The recorded source while it holds the same text as the copy, so that Csound's line numbers
/// fit it; empty otherwise.
std::string packagedSource(const std::string& instrument);

/// `instrument`, or its source followed by " (packaged as INSTRUMENT)".
std::string describeInstrument(const std::string& instrument);

} // namespace headless
