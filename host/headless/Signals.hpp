// The signals that feed the module's inputs: constants, sines and WAV files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

struct SignalChoice {
    enum Kind { Dc, Sine, File };
    Kind kind = Dc;
    /// Volts for Dc, hertz for Sine.
    double value = 0.0;
    /// Volts peak, for Sine.
    double amplitude = 1.0;
    std::string path;
};

/// Reads dc:V, sine:HZ[:AMP] or, for anything else, a file path. Throws UsageError for a dc: or
/// sine: choice whose numbers are wrong.
SignalChoice parseSignalChoice(const std::string& choice);

/// The signals of one cable, one per channel: choices separated by commas ("dc:0,dc:1,sine:110"),
/// 1 to 16 of them; text that names an existing file is that one file, commas and all. Throws
/// UsageError as parseSignalChoice does, and for more than 16 channels.
std::vector<SignalChoice> parseCableChoices(const std::string& text);

/// A signal sampled at one rate, one value (volts) per frame.
class SignalSource {
public:
    /// Opens the chosen signal at `rate` Hz. A file is read whole (its first channel) and
    /// resampled with libsamplerate's best sinc converter when its rate differs. Throws RunError
    /// naming the file when it cannot be read.
    SignalSource(const SignalChoice& choice, float rate);

    /// Volts at frame n (from 0).
    float at(int64_t frame) const;
    /// One line for the summary, e.g. "sine 110 Hz, 1 V peak".
    const std::string& description() const { return description_; }

private:
    SignalChoice choice_;
    double rate_;
    std::vector<float> samples_;
    std::string description_;
};

} // namespace headless
