// Levels of one signal, gathered a sample at a time.
#pragma once

#include <cstdint>

namespace headless {

class LevelMeter {
public:
    void add(float sample);

    /// Largest magnitude of the finite samples, in the signal's unit.
    double peak() const { return peak_; }
    /// Root mean square of the finite samples; 0 when there are none.
    double rms() const;
    /// Mean of the finite samples; 0 when there are none.
    double dc() const;
    /// NaN and infinite samples, left out of the three levels.
    int64_t nonFinite() const { return nonFinite_; }
    int64_t count() const { return count_; }

private:
    double peak_ = 0.0;
    double sum_ = 0.0;
    double sumOfSquares_ = 0.0;
    int64_t count_ = 0;
    int64_t nonFinite_ = 0;
};

} // namespace headless
