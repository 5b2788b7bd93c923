/*
 * Samples arrive in blocks through add(), which feeds the level meter, two capped copies, the
 * envelope and a sliding window for the spectrum. The constructor sizes these from the expected
 * run length, with fixed upper limits on the envelope and the window. Each full window adds its
 * power to a running sum, and spectrum() averages that sum without changing any state.
 */
#include "OutputAnalysis.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace headless {

namespace {

constexpr size_t largestFft = 8192;
constexpr size_t smallestFft = 64;
constexpr double floorDb = -160.0;

size_t fftSizeFor(int64_t frames) {
    // Halves from 8192 until the run fills a window: 1000 frames get 512. Below 64 frames the
    // result is 0, which turns the spectrum off.
    size_t size = largestFft;
    while (size > smallestFft && static_cast<int64_t>(size) > frames)
        size /= 2;
    return static_cast<int64_t>(size) <= frames ? size : 0;
}

} // namespace

OutputAnalysis::OutputAnalysis(int64_t frames, double rate)
    : rate_(rate), frames_(frames),
      startFrames_(static_cast<size_t>(std::min<int64_t>(frames, std::llround(rate * 0.05)))),
      audioFrames_(
          static_cast<size_t>(std::min<int64_t>(frames, std::llround(rate * maxAudioSeconds)))),
      fftSize_(fftSizeFor(frames)) {
    const size_t columns =
        static_cast<size_t>(std::min<int64_t>(frames, static_cast<int64_t>(envelopeColumns)));
    // Opposite infinities let the first finite sample replace both; a column that gets none keeps
    // them.
    minima_.assign(columns, std::numeric_limits<float>::infinity());
    maxima_.assign(columns, -std::numeric_limits<float>::infinity());
    start_.reserve(startFrames_);
    audio_.reserve(audioFrames_);
    window_.resize(fftSize_);
    for (size_t n = 0; n < fftSize_; n++)
        window_[n] = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / fftSize_);
    power_.assign(fftSize_ / 2 + 1, 0.0);
}

void OutputAnalysis::add(const float* samples, size_t count) {
    for (size_t i = 0; i < count; i++, seen_++) {
        const float sample = samples[i];
        levels_.add(sample);
        if (start_.size() < startFrames_)
            start_.push_back(sample);
        if (audio_.size() < audioFrames_)
            audio_.push_back(sample);
        // Non-finite samples reach the meter and the copies above but stop here, since one NaN in
        // a window would spoil the power sum of the bins for good. seen_ still advances, so later
        // samples keep their columns.
        if (!std::isfinite(sample))
            continue;
        if (!minima_.empty() && seen_ < frames_) {
            // Of 48000 frames in 1000 columns, sample 24000 falls in column 500. The test on seen_
            // keeps the index below the column count.
            const auto column =
                static_cast<size_t>(seen_ * static_cast<int64_t>(minima_.size()) / frames_);
            minima_[column] = std::min(minima_[column], sample);
            maxima_[column] = std::max(maxima_[column], sample);
        }
        if (fftSize_ > 0) {
            pending_.push_back(sample);
            if (pending_.size() == fftSize_) {
                transformWindow();
                // The second half stays as the start of the next window, which gives the half
                // overlap.
                pending_.erase(pending_.begin(), pending_.begin() + fftSize_ / 2);
            }
        }
    }
}

void OutputAnalysis::transformWindow() {
    const size_t bins = fftSize_ / 2 + 1;
    double* in = fftw_alloc_real(fftSize_);
    fftw_complex* out = fftw_alloc_complex(bins);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(fftSize_), in, out, FFTW_ESTIMATE);
    for (size_t n = 0; n < fftSize_; n++)
        in[n] = pending_[n] * window_[n];
    fftw_execute(plan);
    for (size_t k = 0; k < bins; k++)
        power_[k] += out[k][0] * out[k][0] + out[k][1] * out[k][1];
    windows_++;
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}

Spectrum OutputAnalysis::spectrum() const {
    Spectrum result;
    if (windows_ == 0)
        return result;
    // A sine of peak A gives |X| = A × (sum of the window) / 2 in its bin.
    double windowSum = 0;
    for (double w : window_)
        windowSum += w;
    for (size_t k = 1; k < power_.size(); k++) {
        // The mean is taken over power, then its root. A steady 1 V sine centred on a bin gives 2
        // × (windowSum / 2) / windowSum = 1, so 0 dB.
        const double amplitude = 2.0 * std::sqrt(power_[k] / windows_) / windowSum;
        result.frequencies.push_back(k * rate_ / fftSize_);
        result.levels.push_back(amplitude > 0 ? std::max(floorDb, 20.0 * std::log10(amplitude))
                                              : floorDb);
    }
    return result;
}

} // namespace headless
