// The player's trial program: compiles one instrument file and performs its first seconds as the
// player's worker would, in a process of its own, so that a file that crashes or hangs Csound takes
// down only this process. Usage: vellora-trial RATE SECONDS FILE; the exit status says how it went.
#include "../../CsoundInstrument.hpp"
#include "../VelloraTrial.hpp"

#include <cmath>
#include <cstdlib>

namespace {

void discardMessage(CSOUND*, int, const char*, va_list) {}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return TRIAL_USAGE;
    const float rate = std::strtof(argv[1], NULL);
    const double seconds = std::strtod(argv[2], NULL);
    if (!(rate > 0.f) || !(seconds >= 0.0))
        return TRIAL_USAGE;
    // With the host's MIDI, as the player compiles it.
    VelloraCsoundInstrument instrument(argv[3], rate, true);
    if (!instrument.compiled())
        return TRIAL_DID_NOT_COMPILE;
    instrument.csound().SetMessageCallback(discardMessage);
    const long periods = (long)std::ceil(seconds * rate / instrument.ksmps());
    for (long period = 0; period < periods; ++period)
        if (instrument.performPeriod() != 0)
            break;
    return TRIAL_PLAYED;
}
