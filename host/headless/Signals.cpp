/*
 * Turns the text of an input option into a signal that can be read frame by frame. Parsing comes
 * first and reports mistakes as UsageError; a source is then built from the parsed choice and does
 * the slow work once, reading the file and converting it to the run's rate. After that, reading a
 * frame changes nothing in the source, so frames can be asked for in any order.
 */
#include "Signals.hpp"

#include "AudioFiles.hpp"
#include "Errors.hpp"
#include "Numbers.hpp"

#include <samplerate.h>

#include <cmath>
#include <sstream>
#include <sys/stat.h>

namespace headless {

namespace {

// The stream's default format drops trailing zeros, so 2.5 stays "2.5" and 44100 has no decimals;
// it keeps six significant digits.
std::string formatNumber(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

/// The whole file at once, so that the converter sees both ends and needs no state between calls.
std::vector<float> resample(const std::vector<float>& samples, double fromRate, double toRate,
                            const std::string& path) {
    std::vector<float> result;
    if (samples.empty())
        return result;
    const double ratio = toRate / fromRate;
    // Rounded up with one frame to spare: 1000 samples from 44100 to 48000 Hz come to 1088.4, so
    // there is room for 1090. The result is cut to what was really produced at the end.
    result.resize(static_cast<size_t>(std::ceil(samples.size() * ratio)) + 1);
    SRC_DATA data = {};
    data.data_in = samples.data();
    data.input_frames = static_cast<long>(samples.size());
    data.data_out = result.data();
    data.output_frames = static_cast<long>(result.size());
    data.src_ratio = ratio;
    const int error = src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
    if (error != 0)
        throw RunError(path + ": cannot resample: " + src_strerror(error));
    result.resize(static_cast<size_t>(data.output_frames_gen));
    return result;
}

} // namespace

// The prefixes are tested before the file system, so a file whose name starts with "dc:" has to be
// given with a directory, as in "./dc:1".
SignalChoice parseSignalChoice(const std::string& choice) {
    SignalChoice result;
    if (choice.compare(0, 3, "dc:") == 0) {
        result.kind = SignalChoice::Dc;
        if (!parseNumber(choice.substr(3), &result.value))
            throw UsageError("input \"" + choice + "\": dc: wants a voltage, e.g. dc:2.5");
        return result;
    }
    if (choice.compare(0, 5, "sine:") == 0) {
        result.kind = SignalChoice::Sine;
        std::string rest = choice.substr(5);
        std::string::size_type colon = rest.find(':');
        // Without a second colon the count is npos and the whole rest is the frequency; the
        // amplitude then keeps its default.
        std::string frequency = rest.substr(0, colon);
        if (!parseNumber(frequency, &result.value) || result.value < 0)
            throw UsageError("input \"" + choice +
                             "\": sine: wants a frequency of 0 Hz or more, e.g. sine:110");
        if (colon != std::string::npos && !parseNumber(rest.substr(colon + 1), &result.amplitude))
            throw UsageError("input \"" + choice + "\": the amplitude after the frequency is not " +
                             "a number, e.g. sine:110:5");
        return result;
    }
    if (choice.empty())
        throw UsageError("an input needs a signal: dc:V, sine:HZ[:AMP] or a WAV file");
    struct stat status;
    if (stat(choice.c_str(), &status) != 0) {
        // Text before a colon looks like a misspelt signal: "saw:110" is answered with there being
        // no signal "saw:", and plain "kick.wav" with there being no such file.
        const std::string::size_type colon = choice.find(':');
        throw UsageError("input \"" + choice + "\": " +
                         (colon != std::string::npos && colon > 0
                              ? "there is no signal \"" + choice.substr(0, colon) + ":\""
                              : std::string("no such file")) +
                         "; the signals are dc:V, sine:HZ[:AMP] and a WAV file's path");
    }
    result.kind = SignalChoice::File;
    result.path = choice;
    return result;
}

std::vector<SignalChoice> parseCableChoices(const std::string& text) {
    struct stat status;
    // A file whose own name contains a comma is taken whole if it exists, before any splitting.
    if (text.find(',') == std::string::npos || stat(text.c_str(), &status) == 0)
        return {parseSignalChoice(text)};
    std::vector<SignalChoice> choices;
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type comma = text.find(',', start);
        // After the last comma the count wraps to a very large number, which substr cuts to the
        // end of the text. An empty piece, as in "dc:1,,dc:2", is refused by parseSignalChoice.
        choices.push_back(parseSignalChoice(text.substr(start, comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (choices.size() > 16)
        throw UsageError("input \"" + text + "\": a cable carries at most 16 channels, not " +
                         std::to_string(choices.size()));
    return choices;
}

SignalSource::SignalSource(const SignalChoice& choice, float rate) : choice_(choice), rate_(rate) {
    switch (choice.kind) {
    case SignalChoice::Dc:
        description_ = "dc " + formatNumber(choice.value) + " V";
        break;
    case SignalChoice::Sine:
        description_ = "sine " + formatNumber(choice.value) + " Hz, " +
                       formatNumber(choice.amplitude) + " V peak";
        if (choice.value >= rate / 2.0)
            description_ += " (at or above half the sample rate: aliased)";
        break;
    case SignalChoice::File: {
        AudioFile file = readFirstChannel(choice.path);
        description_ = choice.path + " (channel 1 of " + std::to_string(file.channels) + ", " +
                       std::to_string(file.rate) + " Hz";
        // The file's rate is a whole number, so a fractional run rate always means resampling,
        // even when its whole part matches.
        if (file.rate != static_cast<int>(rate) || rate != std::floor(rate)) {
            samples_ = resample(file.samples, file.rate, rate, choice.path);
            description_ += ", resampled to " + formatNumber(rate) + " Hz by libsamplerate";
        } else {
            samples_ = std::move(file.samples);
        }
        description_ += ", " + formatNumber(samples_.size() / rate_) + " s, then 0 V)";
        break;
    }
    }
}

float SignalSource::at(int64_t frame) const {
    switch (choice_.kind) {
    case SignalChoice::Dc:
        return static_cast<float>(choice_.value);
    case SignalChoice::Sine: {
        // The phase is reduced to one cycle before sin() so that long runs keep their accuracy.
        double cycles = static_cast<double>(frame) * choice_.value / rate_;
        // For 110 Hz at 44100 Hz, frame 1000 is 2.494 cycles, of which 0.494 are left.
        cycles -= std::floor(cycles);
        return static_cast<float>(choice_.amplitude * std::sin(2.0 * M_PI * cycles));
    }
    case SignalChoice::File:
        // Before the start and past the end the signal is 0 V; the file does not loop.
        return frame >= 0 && static_cast<uint64_t>(frame) < samples_.size() ? samples_[frame] : 0.f;
    }
    return 0.f;
}

} // namespace headless
