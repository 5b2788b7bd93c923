// Plots as inline SVG, with axes, ticks and units, scaled to whatever width the page gives them.
#pragma once

#include <string>
#include <vector>

namespace headless {

/// A waveform: samples in volts, the first at time 0, `rate` per second. The time axis is in
/// milliseconds.
std::string waveformPlot(const std::string& title, const std::vector<float>& samples, double rate);

/// The whole run as an envelope: per column, the lowest and highest volts, the columns spread
/// evenly over `runSeconds`. The time axis is in seconds.
std::string envelopePlot(const std::string& title, const std::vector<float>& minima,
                         const std::vector<float>& maxima, double runSeconds);

/// Levels in dB re 1 V against frequency in Hz, on a logarithmic frequency axis.
std::string spectrumPlot(const std::string& title, const std::vector<double>& frequencies,
                         const std::vector<double>& levels);

} // namespace headless
