// Whether a file starts any of its instruments itself. A file whose notes come only from MIDI or
// from a host plays nothing in a module until they come, and inspect says so.
#pragma once

#include <string>

namespace headless {

/// False only when nothing in the file `text` (a CSD) can start an instrument: no i statement in
/// its score, and none of Csound's ways to start one from the orchestra (alwayson, schedule,
/// event_i, scoreline and the like). What cannot be read through (an #include, a score made by a
/// program) counts as starting one, and so does a file that is no CSD: it never warns wrongly.
bool startsAnInstrument(const std::string& text);

} // namespace headless
