#include "Statistics.hpp"

#include <cmath>

namespace headless {

void LevelMeter::add(float sample) {
    if (!std::isfinite(sample)) {
        nonFinite_++;
        return;
    }
    double value = sample;
    peak_ = std::fmax(peak_, std::fabs(value));
    sum_ += value;
    sumOfSquares_ += value * value;
    count_++;
}

double LevelMeter::rms() const {
    return count_ ? std::sqrt(sumOfSquares_ / count_) : 0.0;
}

double LevelMeter::dc() const {
    return count_ ? sum_ / count_ : 0.0;
}

} // namespace headless
