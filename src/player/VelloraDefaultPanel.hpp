// The panel the player draws for a file that has no widget section: its name as the title, a knob
// per control channel that the orchestra declares as an input, a light per one it declares as an
// output. A channel that the orchestra only reads gets no knob, and the user is told which.
#pragma once
#include "../CsoundInstrument.hpp"
#include "../InstrumentDescription.hpp"

#include <string>
#include <vector>

/// The title, knobs and lights for the file shown as `path` whose header declares `channels`:
/// knobs first, then lights, in declaration order, below the title, above the room that
/// `footRoom` (panel units) keeps at the foot. Sets `width` (panel units, at first the form's
/// default) wider, by whole columns, when the controls would not fit.
std::vector<VelloraControl> velloraDefaultPanel(const std::string& path,
                                                const std::vector<VelloraDeclaredChannel>& channels,
                                                int footRoom, int* width);

/// The names that the orchestra in `text` reads at i- or k-rate with chnget or invalue without
/// declaring them with chn_k, nor among `declared`; each once, in order of first use.
std::vector<std::string> velloraUndeclaredChannelReads(const std::string& text,
                                                       const std::vector<std::string>& declared);

/// What the panel says of the undeclared `names`: "No knob for "q", "res"", then what gives each
/// one a knob.
std::string velloraUndeclaredHeading(const std::vector<std::string>& names);
extern const char* const VELLORA_UNDECLARED_DETAIL;
