// What the benchmark programs share: a plug-in folder holding one instrument, the benchmark
// instrument itself, a way to keep Csound's and the widgets' chatter off the results, and the
// timing helpers.
#pragma once

#include "plugin.hpp"

#include <csound/csound.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

/// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

/// Nanoseconds since `since`.
double elapsedNs(std::chrono::steady_clock::time_point since);

/// The benchmark voice: an oscillator whose frequency follows a CV input, into a resonant
/// low-pass filter, with four knobs (pitch, cutoff, resonance, level), one light (the filter's
/// output level) and one CV output. `labels` extra label lines and `extraKnobs` extra knobs on
/// channels the orchestra never reads stand before the voice's own lines.
std::string voiceInstrument(int ksmps, int labels = 0, int extraKnobs = 0);

/// The benchmark voice on up to 16 voices: voice("Voice") with poly(16) on its CV input and
/// output; every voice does the work of the mono voice, the knobs and the light are shared.
std::string polyVoiceInstrument(int ksmps);

/// Sets `csound` up as a bare host of a file does before its compile: no messages, no audio
/// device or sound file, host-implemented audio, and `sampleRate`.
void setUpBareCsound(Csound& csound, float sampleRate);

/// A temporary plug-in folder with the panel assets of the source tree, installed as
/// pluginInstance for as long as it lives; the previous record comes back afterwards.
class PluginFolder {
public:
    explicit PluginFolder(const std::string& instrumentText);
    PluginFolder(const PluginFolder&) = delete;
    PluginFolder& operator=(const PluginFolder&) = delete;
    ~PluginFolder();

    /// Replaces the instrument that the next module compiles.
    void setInstrument(const std::string& instrumentText);
    /// The instrument file's path.
    std::string instrumentPath() const;

private:
    rack::plugin::Plugin plugin;
    rack::plugin::Plugin* savedPlugin;
};

/// Sends standard output and standard error to /dev/null while it lives.
class QuietOutput {
public:
    QuietOutput();
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;
    ~QuietOutput();

private:
    int savedOut;
    int savedErr;
};

} // namespace bench
