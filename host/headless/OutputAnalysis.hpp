// What the report shows of one output, gathered block by block in bounded memory: the first
// 50 ms sample by sample, the whole run as a min/max envelope, an averaged spectrum, and the
// samples that the report's audio player plays.
#pragma once

#include "Statistics.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace headless {

struct Spectrum {
    /// Hz, one per bin from the first above 0 Hz to half the rate.
    std::vector<double> frequencies;
    /// Peak amplitude of a sine in that bin, in dB re 1 V (a 1 V peak sine reads 0 dB).
    std::vector<double> levels;
};

class OutputAnalysis {
public:
    /// The longest stretch of a run that the audio player gets, in seconds.
    static constexpr double maxAudioSeconds = 60.0;
    /// The envelope's resolution: as many columns as a wide plot has pixels.
    static constexpr int envelopeColumns = 1000;

    /// For a run of `frames` samples at `rate` Hz.
    OutputAnalysis(int64_t frames, double rate);
    OutputAnalysis(const OutputAnalysis&) = delete;
    OutputAnalysis& operator=(const OutputAnalysis&) = delete;
    OutputAnalysis(OutputAnalysis&&) = default;

    /// The next samples of the output, in volts.
    void add(const float* samples, size_t count);

    double rate() const { return rate_; }
    int64_t frames() const { return frames_; }
    const LevelMeter& levels() const { return levels_; }
    /// Volts, the first 50 ms (or the whole run when shorter).
    const std::vector<float>& start() const { return start_; }
    /// Per column of the whole run, the lowest and highest finite sample, in volts.
    const std::vector<float>& minima() const { return minima_; }
    const std::vector<float>& maxima() const { return maxima_; }
    /// Volts, the first maxAudioSeconds of the run.
    const std::vector<float>& audio() const { return audio_; }
    /// Averaged over the whole run (Hann windows, half overlapping), by FFTW. Empty for a run
    /// shorter than 64 samples.
    Spectrum spectrum() const;

private:
    void transformWindow();

    double rate_;
    int64_t frames_;
    int64_t seen_ = 0;
    LevelMeter levels_;
    std::vector<float> start_;
    size_t startFrames_;
    std::vector<float> minima_, maxima_;
    std::vector<float> audio_;
    size_t audioFrames_;
    size_t fftSize_;
    std::vector<double> window_;
    std::vector<double> pending_;
    std::vector<double> power_;
    int windows_ = 0;
};

} // namespace headless
