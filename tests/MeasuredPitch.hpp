// The pitch of a recorded voice, as the module tests measure it.
#pragma once

#include <cstddef>
#include <vector>

/// Hz, from the upward zero crossings of the second half of samples taken at `rate`; 0 with fewer
/// than two crossings.
inline double measuredPitch(const std::vector<float>& samples, float rate) {
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = samples.size() / 2 + 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0.f && samples[i] >= 0.f) {
            first = crossings++ == 0 ? i : first;
            last = i;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * double(rate) / double(last - first);
}
