/*
 * Builds line, envelope and spectrum plots as strings of SVG. Each plot first settles its value
 * range, then has the shared frame drawn with grid, labels and units, and last appends its own
 * trace through the same axes, so that trace and grid agree. The axes turn values into drawing
 * units and must hold a range that is not empty before they are used, which is why the volt ranges
 * are padded first. Samples that are not finite are left out of both the range and the trace.
 */
#include "Plots.hpp"

#include "Markup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace headless {

namespace {

// The drawing's own units; the page scales the whole picture to its width.
constexpr double width = 480, height = 250;
// The margins leave a plot area of 404 by 174 units; the labels and units go into the left and
// bottom ones, the title into the top one.
constexpr double left = 62, right = 14, top = 30, bottom = 46;
constexpr double plotWidth = width - left - right, plotHeight = height - top - bottom;

// Coordinates get two decimals, which keeps long traces short in the page and is still far finer
// than a drawn line.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Stepping through ticks by repeated addition can leave a remainder such as 5e-17 where zero is
// meant; it is printed as 0.
std::string label(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::fabs(value) < 1e-12 ? 0.0 : value);
    return text;
}

/// About `count` round steps (1, 2 or 5 times a power of ten) over low..high.
std::vector<double> ticks(double low, double high, int count) {
    std::vector<double> result;
    const double raw = (high - low) / count;
    // Written as a negated test so that NaN ends up here too, as does an empty or reversed range;
    // the loop below needs a positive step.
    if (!(raw > 0))
        return {low};
    // For 0..23 and a count of 6, raw is 3.83 and the magnitude 1; 5 is the first factor that
    // reaches raw, so the ticks are 0, 5, 10, 15 and 20.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * magnitude >= raw) {
            step = factor * magnitude;
            break;
        }
    // The slack of a billionth of a step keeps a tick at either end that rounding has pushed just
    // outside the range.
    for (double tick = std::ceil(low / step - 1e-9) * step; tick <= high + step * 1e-9;
         tick += step)
        result.push_back(tick);
    return result;
}

struct Axes {
    double xLow, xHigh, yLow, yHigh;
    bool xLogarithmic = false;

    // On a logarithmic axis both the value and xLow must be above zero. With 10..20000 Hz, 1000 Hz
    // gives t = 2 / 3.301 = 0.606 and lands at 62 + 0.606 * 404, about 306.8.
    double x(double value) const {
        const double t = xLogarithmic ? (std::log10(value) - std::log10(xLow)) /
                                            (std::log10(xHigh) - std::log10(xLow))
                                      : (value - xLow) / (xHigh - xLow);
        return left + t * plotWidth;
    }
    // SVG counts y downwards, so yHigh maps to 30 and yLow to 204. Values beyond the range are
    // drawn on the edge, which also gives a level of minus infinity a place at the bottom.
    double y(double value) const {
        const double clamped = std::min(std::max(value, yLow), yHigh);
        return top + (yHigh - clamped) / (yHigh - yLow) * plotHeight;
    }
};

/// A little room above and below, and a range even for a flat line.
void padRange(double* low, double* high) {
    // A flat line at 20 becomes 18..22 and one at 5 becomes 4..6. When no sample was finite, low
    // is still infinite here and the range becomes -1..1.
    if (!(*high > *low)) {
        const double middle = std::isfinite(*low) ? *low : 0.0;
        const double half = std::max(1.0, std::fabs(middle) * 0.1);
        *low = middle - half;
        *high = middle + half;
        return;
    }
    const double margin = (*high - *low) * 0.05;
    *low -= margin;
    *high += margin;
}

/// Hertz the short way: 500, 1k, 20k.
std::string frequencyLabel(double hertz) {
    return hertz >= 1000 ? label(hertz / 1000) + "k" : label(hertz);
}

// The svg element is left open: the caller adds its trace and then the closing tag. What comes
// later is painted on top, so the trace covers the grid.
std::string open(const std::string& title, const Axes& axes, const std::string& xUnit,
                 const std::string& yUnit, const std::vector<double>& xTicks,
                 std::string (*xLabel)(double) = label) {
    std::ostringstream svg;
    svg << "<svg class=\"plot\" viewBox=\"0 0 " << width << " " << height
        << "\" role=\"img\" aria-label=\"" << escapeMarkup(title) << "\">"
        << "<title>" << escapeMarkup(title) << "</title>"
        << "<text class=\"plot-title\" x=\"" << left << "\" y=\"19\">" << escapeMarkup(title)
        << "</text>"
        << "<rect class=\"plot-area\" x=\"" << left << "\" y=\"" << top << "\" width=\""
        << plotWidth << "\" height=\"" << plotHeight << "\"/>";
    for (double tick : ticks(axes.yLow, axes.yHigh, 5)) {
        const std::string y = number(axes.y(tick));
        svg << "<line class=\"grid\" x1=\"" << left << "\" x2=\"" << left + plotWidth << "\" y1=\""
            << y << "\" y2=\"" << y << "\"/>"
            << "<text class=\"tick\" text-anchor=\"end\" x=\"" << left - 6 << "\" y=\"" << y
            << "\" dy=\"5\">" << label(tick) << "</text>";
    }
    for (double tick : xTicks) {
        const std::string x = number(axes.x(tick));
        svg << "<line class=\"grid\" y1=\"" << top << "\" y2=\"" << top + plotHeight << "\" x1=\""
            << x << "\" x2=\"" << x << "\"/>"
            << "<text class=\"tick\" text-anchor=\"middle\" y=\"" << top + plotHeight + 16
            << "\" x=\"" << x << "\">" << xLabel(tick) << "</text>";
    }
    svg << "<text class=\"axis\" text-anchor=\"middle\" x=\"" << left + plotWidth / 2 << "\" y=\""
        << height - 6 << "\">" << escapeMarkup(xUnit) << "</text>"
        << "<text class=\"axis\" text-anchor=\"middle\" transform=\"translate(16 "
        << top + plotHeight / 2 << ") rotate(-90)\">" << escapeMarkup(yUnit) << "</text>";
    return svg.str();
}

// Only widens the range it is given. Callers start from plus and minus infinity, and may call it
// again with a second series to get the range of both.
void finiteRange(const std::vector<float>& values, double* low, double* high) {
    for (float value : values)
        if (std::isfinite(value)) {
            *low = std::min(*low, static_cast<double>(value));
            *high = std::max(*high, static_cast<double>(value));
        }
}

} // namespace

std::string waveformPlot(const std::string& title, const std::vector<float>& samples, double rate) {
    // Counting at least one sample keeps the time axis from having zero length, by which Axes::x
    // would divide.
    const double milliseconds = std::max(samples.size(), size_t(1)) * 1000.0 / rate;
    Axes axes{0, milliseconds, INFINITY, -INFINITY};
    finiteRange(samples, &axes.yLow, &axes.yHigh);
    padRange(&axes.yLow, &axes.yHigh);
    std::ostringstream svg;
    svg << open(title, axes, "time (ms)", "volts (V)", ticks(0, milliseconds, 6))
        << "<polyline class=\"trace\" points=\"";
    // A skipped sample leaves no gap: the line runs straight between its finite neighbours.
    for (size_t n = 0; n < samples.size(); n++)
        if (std::isfinite(samples[n]))
            svg << number(axes.x(n * 1000.0 / rate)) << "," << number(axes.y(samples[n])) << " ";
    svg << "\"/></svg>";
    return svg.str();
}

std::string envelopePlot(const std::string& title, const std::vector<float>& minima,
                         const std::vector<float>& maxima, double runSeconds) {
    // A run too short for one sample still gets a time axis.
    const double seconds = runSeconds > 0 ? runSeconds : 1.0;
    Axes axes{0, seconds, INFINITY, -INFINITY};
    finiteRange(minima, &axes.yLow, &axes.yHigh);
    finiteRange(maxima, &axes.yLow, &axes.yHigh);
    padRange(&axes.yLow, &axes.yHigh);
    std::ostringstream svg;
    svg << open(title, axes, "time (s)", "volts (V)", ticks(0, seconds, 6))
        << "<polygon class=\"envelope\" points=\"";
    // Sets the count for both series, so maxima must be at least as long as minima. Points sit in
    // the middle of their column, hence the added half.
    const size_t columns = minima.size();
    // Up along the maxima, back along the minima; a column without a finite sample is skipped.
    for (size_t c = 0; c < columns; c++)
        if (std::isfinite(maxima[c]))
            svg << number(axes.x((c + 0.5) * seconds / columns)) << "," << number(axes.y(maxima[c]))
                << " ";
    // The index is unsigned, so the test comes before the decrement; a test for c >= 0 would never
    // end.
    for (size_t c = columns; c-- > 0;)
        if (std::isfinite(minima[c]))
            svg << number(axes.x((c + 0.5) * seconds / columns)) << "," << number(axes.y(minima[c]))
                << " ";
    svg << "\"/></svg>";
    return svg.str();
}

std::string spectrumPlot(const std::string& title, const std::vector<double>& frequencies,
                         const std::vector<double>& levels) {
    // The logarithm has no place for a bin at 0 Hz, so the axis starts at 10 Hz or higher and the
    // bins below it are not drawn.
    const double lowest = frequencies.empty() ? 10.0 : std::max(frequencies.front(), 10.0);
    const double highest = frequencies.empty() ? 20000.0 : frequencies.back();
    double loudest = -INFINITY;
    for (double level : levels)
        loudest = std::max(loudest, level);
    // Ten-decibel steps; 120 dB below the loudest bin is as deep as anyone listens.
    const double yHigh = std::isfinite(loudest) ? std::ceil(loudest / 10.0) * 10.0 + 10 : 0.0;
    // With the loudest level at -3.2 dB, yHigh is 10 and the axis runs from -120 to 10.
    Axes axes{lowest, highest, yHigh - 130, yHigh, true};
    std::vector<double> xTicks;
    // For 10..20000 Hz this gives 10, 20, 50, 100 and so on up to 10000 and 20000.
    for (double decade = std::pow(10.0, std::ceil(std::log10(lowest))); decade <= highest;
         decade *= 10)
        for (double step : {1.0, 2.0, 5.0})
            if (decade * step >= lowest && decade * step <= highest)
                xTicks.push_back(decade * step);
    std::ostringstream svg;
    svg << open(title, axes, "frequency (Hz)", "level (dB re 1 V)", xTicks, frequencyLabel)
        << "<polyline class=\"trace\" points=\"";
    for (size_t k = 0; k < frequencies.size(); k++)
        if (frequencies[k] >= lowest)
            svg << number(axes.x(frequencies[k])) << "," << number(axes.y(levels[k])) << " ";
    svg << "\"/></svg>";
    return svg.str();
}

} // namespace headless
