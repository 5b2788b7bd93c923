// The signals that feed the module's inputs: constants, sines and WAV files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

struct SignalSpec {
    enum Kind { Dc, Sine, File };
    Kind kind = Dc;
    /// Volts for Dc, hertz for Sine.
    double value = 0.0;
    /// Volts peak, for Sine.
    double amplitude = 1.0;
    std::string path;
};

/// Reads dc:V, sine:HZ[:AMP] or, for anything else, a file path. Throws UsageError for a dc: or
/// sine: spec whose numbers are wrong.
SignalSpec parseSignalSpec(const std::string& spec);

/// A signal sampled at one rate, one value (volts) per frame.
class SignalSource {
public:
    /// Opens spec at `rate` Hz. A file is read whole (its first channel) and resampled linearly
    /// when its rate differs. Throws RunError naming the file when it cannot be read.
    SignalSource(const SignalSpec& spec, float rate);

    /// Volts at frame n (from 0).
    float at(int64_t frame) const;
    /// One line for the summary, e.g. "sine 110 Hz, 1 V peak".
    const std::string& description() const { return description_; }

private:
    SignalSpec spec_;
    double rate_;
    std::vector<float> samples_;
    std::string description_;
};

} // namespace headless
