/*
 * Renders the results of a run into a single HTML string and writes such a string to disk. The
 * page is built from top to bottom in one stream, with the larger sections handed to helpers that
 * open and close their own section element. Images and sound are embedded as base64 data, and
 * plots as inline SVG that takes its colours from the style sheet here. Text from the run passes
 * through escapeMarkup on its way in. The content only points to its inspection and analyses, so
 * these must outlive the rendering.
 */
#include "Report.hpp"

#include "Errors.hpp"
#include "Markup.hpp"
#include "MediaEncoding.hpp"
#include "Plots.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace headless {

namespace {

// The svg.plot rules go with the class names that Plots.cpp writes, and the two must change
// together. Without the "fill: none" of .trace, for instance, a browser would fill the polyline
// with black. The colours are variables, so the dark scheme needs to replace only those.
const char* const styleSheet = R"(
:root { color-scheme: light dark; --fg: #1d1f23; --bg: #f6f6f4; --card: #fff; --line: #d8d8d4;
  --muted: #60646c; --accent: #c0501e; --bad: #b3261e; --good: #2e7d32; --trace: #1f5fa8; }
@media (prefers-color-scheme: dark) { :root { --fg: #e6e6e3; --bg: #17181b; --card: #202226;
  --line: #3a3d43; --muted: #a0a4ab; --accent: #f08a4b; --bad: #ff8a80; --good: #81c784;
  --trace: #7fb2ff; } }
* { box-sizing: border-box; }
body { margin: 0; font: 16px/1.45 system-ui, sans-serif; color: var(--fg); background: var(--bg); }
header, main { max-width: 1200px; margin: 0 auto; padding: 0 16px; }
header { padding-top: 16px; }
h1 { font-size: 1.5rem; margin: 0 0 4px; overflow-wrap: anywhere; }
h2 { font-size: 1.2rem; margin: 0 0 12px; }
h3 { font-size: 1rem; margin: 16px 0 8px; }
section { background: var(--card); border: 1px solid var(--line); border-radius: 8px;
  padding: 16px; margin: 16px 0; }
.status { font-weight: 600; }
.status.ok { color: var(--good); }
.status.failed { color: var(--bad); }
.muted { color: var(--muted); }
.top { display: grid; gap: 16px; grid-template-columns: 1fr; }
@media (min-width: 800px) { .top { grid-template-columns: auto minmax(0, 1fr); } }
.top section { margin: 0; min-width: 0; }
.panel img { display: block; max-width: 100%; height: auto; max-height: 85vh; margin: 0 auto;
  image-rendering: auto; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; font-size: 0.9rem; width: 100%; }
th, td { text-align: left; padding: 4px 8px; border-bottom: 1px solid var(--line);
  white-space: nowrap; }
th { font-weight: 600; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
pre { font: 0.85rem/1.4 ui-monospace, monospace; white-space: pre-wrap; overflow-wrap: anywhere;
  margin: 0; max-height: 60vh; overflow-y: auto; }
.errors pre { color: var(--bad); font-weight: 600; }
ul.warnings { margin: 0; padding-left: 20px; }
audio { width: 100%; margin: 4px 0 8px; }
.plots { display: grid; gap: 12px;
  grid-template-columns: repeat(auto-fit, minmax(min(420px, 100%), 1fr)); }
svg.plot { width: 100%; height: auto; display: block; }
svg.plot text { fill: var(--fg); font: 14px system-ui, sans-serif; }
svg.plot .plot-title { font-weight: 600; font-size: 15px; }
svg.plot .tick { fill: var(--muted); }
svg.plot .plot-area { fill: none; stroke: var(--line); }
svg.plot .grid { stroke: var(--line); stroke-width: 0.5; }
svg.plot .trace { fill: none; stroke: var(--trace); stroke-width: 1.2;
  stroke-linejoin: round; }
svg.plot .envelope { fill: var(--trace); fill-opacity: 0.6; stroke: var(--trace);
  stroke-width: 0.8; }
)";

// Four decimals show a tenth of a millivolt, enough to make a small DC offset visible.
std::string level(double volts) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f V", volts);
    return text;
}

void writeControls(std::ostringstream& page, const ReportContent& content) {
    page << "<section class=\"controls\" id=\"controls\"><h2>Controls</h2>";
    // Without an inspection there is no table to show, so the section holds the reason and is
    // closed here; the caller goes on to close the grid around it either way.
    if (!content.inspection) {
        page << "<p>" << escapeMarkup(content.inspectionProblem) << "</p></section>";
        return;
    }
    const Inspection& inspection = *content.inspection;
    page << "<p class=\"muted\">" << inspection.controls.size()
         << " controls: " << escapeMarkup(formatCounts(inspection)) << "; panel "
         << inspection.panelWidth
         << " x 380 units</p><div class=\"scroll\"><table><thead><tr><th>line</th><th>type</th>"
            "<th>channel</th><th>bounds</th><th>host index</th><th>at the end</th></tr></thead>"
            "<tbody>";
    // Goes by index because the final values are in a separate list that runs parallel to the
    // controls. That list may be shorter, and the missing cells then stay empty.
    for (size_t i = 0; i < inspection.controls.size(); i++) {
        const InspectedControl& row = inspection.controls[i];
        const VelloraControl& control = row.control;
        page << "<tr><td class=\"number\">" << row.line << "</td><td>" << escapeMarkup(control.type)
             << "</td><td>"
             << (control.channel.empty() ? "" : escapeMarkup("\"" + control.channel + "\""))
             << "</td><td>" << control.bounds[0] << ", " << control.bounds[1] << ", "
             << control.bounds[2] << ", " << control.bounds[3] << "</td><td>"
             << escapeMarkup(row.hostIndex) << "</td><td>"
             << escapeMarkup(i < content.controlValues.size() ? content.controlValues[i] : "")
             << "</td></tr>";
    }
    page << "</tbody></table></div><h3>Warnings</h3>";
    // The heading is written either way, so that a run without warnings says so rather than
    // leaving the reader to wonder.
    if (inspection.warnings.empty()) {
        page << "<p class=\"muted\">None.</p>";
    } else {
        page << "<ul class=\"warnings\">";
        for (const std::string& warning : inspection.warnings)
            page << "<li>" << escapeMarkup(warning) << "</li>";
        page << "</ul>";
    }
    page << "</section>";
}

/// "1 output", "2 outputs, one channel each," or "2 outputs, 9 channels in all,".
std::string channelsOfPorts(size_t channels, int ports) {
    // When the number of ports is not known (zero or less), each channel counts as an output of
    // its own.
    const size_t outputs = ports > 0 ? static_cast<size_t>(ports) : channels;
    std::string text = std::to_string(outputs) + (outputs == 1 ? " output" : " outputs");
    // The results that mention channels end in a comma because the caller continues the sentence
    // with " at 44100 Hz". One port with one channel gives just "1 output"; one port with three
    // gives "1 output, 3 channels in all,".
    if (channels == outputs)
        return text + (outputs == 1 ? "" : ", one channel each,");
    return text + ", " + std::to_string(channels) + " channels in all,";
}

void writeOutputs(std::ostringstream& page, const ReportContent& content) {
    page << "<section class=\"outputs\" id=\"outputs\"><h2>Outputs</h2>";
    // The code below takes the first output to describe the sound, so an empty list has to leave
    // here.
    if (content.outputs.empty()) {
        page << "<p class=\"muted\">The module has no outputs.</p></section>";
        return;
    }
    // All channels are gathered first because they share one WAV file and so one player, while the
    // plots further down come per output.
    std::vector<std::vector<float>> channels;
    for (const ReportOutput& output : content.outputs)
        channels.push_back(output.analysis->audio());
    // The first output stands for all of them in the stated length, which relies on the outputs
    // having been recorded over the same run.
    const OutputAnalysis& first = *content.outputs.front().analysis;
    const double heard = first.audio().size() / first.rate();
    // The sound is encoded at content.rate, while lengths and plots use the rate of the analysis;
    // the caller must give both the same value.
    page << "<audio controls preload=\"auto\" src=\"data:audio/wav;base64,"
         << base64(wavForListening(channels, content.rate)) << "\"></audio>"
         << "<p class=\"muted\">" << channelsOfPorts(content.outputs.size(), content.outputPorts)
         << " at " << content.rate
         << " Hz, 16 bits, 10 V = full scale as in a Rack's audio interface";
    // The analysis may keep less sound than the run had. The page then says how much can be heard,
    // so that a player that stops early is not taken for a run that did.
    if (first.audio().size() < static_cast<size_t>(first.frames()))
        page << "; the first " << heard << " s of " << first.frames() / first.rate() << " s";
    page << ".</p>";
    for (const ReportOutput& output : content.outputs) {
        const OutputAnalysis& analysis = *output.analysis;
        const LevelMeter& levels = analysis.levels();
        // Kept in a local because it is needed three times below: for the test and for both of its
        // series.
        const Spectrum spectrum = analysis.spectrum();
        page << "<article><h3>" << escapeMarkup(output.name) << "</h3><p class=\"muted\">peak "
             << level(levels.peak()) << ", RMS " << level(levels.rms()) << ", DC "
             << level(levels.dc());
        // Mentioned only when it happened. Such samples are missing from the plots, so this count
        // is where the reader learns of them.
        if (levels.nonFinite() > 0)
            page << ", " << levels.nonFinite() << " samples not finite";
        // The title gives the real length of the excerpt, rounded to whole milliseconds by the
        // added half: 2205 samples at 44100 Hz are "the first 50 ms", and a shorter run gets a
        // smaller number.
        page << "</p><div class=\"plots\">"
             << waveformPlot("the first " +
                                 std::to_string(static_cast<int>(
                                     analysis.start().size() * 1000.0 / analysis.rate() + 0.5)) +
                                 " ms",
                             analysis.start(), analysis.rate())
             << envelopePlot("the whole run", analysis.minima(), analysis.maxima(),
                             analysis.frames() / analysis.rate());
        // An analysis without a spectrum returns no frequencies; a sentence takes the place of an
        // empty plot.
        if (spectrum.frequencies.empty())
            page << "<p class=\"muted\">Too short for a spectrum.</p>";
        else
            page << spectrumPlot("spectrum, averaged over the run", spectrum.frequencies,
                                 spectrum.levels);
        page << "</div></article>";
    }
    page << "</section>";
}

} // namespace

// Puts the errors, when there are any, above everything else, then the panel beside the controls,
// the outputs, the messages and the settings. It has no side effects; writeReport stores the
// result.
std::string reportHtml(const ReportContent& content) {
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>"
         << escapeMarkup(content.title) << ": rack-headless report</title><style>" << styleSheet
         << "</style></head><body><header><h1>" << escapeMarkup(content.title) << "</h1><p>"
         << "<span class=\"status " << (content.failed ? "failed" : "ok")
         << "\">Csound: " << escapeMarkup(content.status) << "</span> <span class=\"muted\">"
         << escapeMarkup(content.instrument) << "</span></p></header><main>";
    // The section is left out altogether when there are no errors, unlike the warnings, which
    // always have a heading.
    if (!content.errors.empty()) {
        page << "<section class=\"errors\" id=\"errors\"><h2>Errors</h2><pre>";
        // The line breaks count, since the list stands in a pre element.
        for (const std::string& error : content.errors)
            page << escapeMarkup(error) << "\n";
        page << "</pre></section>";
    }
    // This div is the grid that sets panel and controls side by side on wide screens. It stays
    // open across writeControls and is closed right after it.
    page << "<div class=\"top\"><section class=\"panel\" id=\"panel\"><h2>Panel</h2>"
         << "<img alt=\"The module's panel at the end of the run\" src=\"data:image/png;base64,"
         << base64(content.panelPng) << "\"><p class=\"muted\">" << escapeMarkup(content.panelSize)
         << "</p></section>";
    writeControls(page, content);
    page << "</div>";
    writeOutputs(page, content);
    page << "<section class=\"messages\" id=\"messages\"><h2>Messages of the plug-in and "
            "Csound</h2><pre>"
         << escapeMarkup(content.messages) << "</pre></section>";
    page << "<section class=\"settings\" id=\"settings\"><h2>Settings</h2><div class=\"scroll\">"
            "<table><tbody>";
    for (const auto& setting : content.settings)
        page << "<tr><th>" << escapeMarkup(setting.first) << "</th><td>"
             << escapeMarkup(setting.second) << "</td></tr>";
    page << "</tbody></table></div></section></main></body></html>\n";
    return page.str();
}

// Replaces a file that is already there. Binary mode keeps the bytes as they were built.
void writeReport(const std::string& path, const std::string& html) {
    std::ofstream out(path, std::ios::binary);
    if (!out)
        throw RunError(path + ": cannot write: " + std::strerror(errno));
    out << html;
    // Closing flushes what is still buffered, so a full disk shows up in the test below; left to
    // the destructor, the failure would go unnoticed.
    out.close();
    if (!out)
        throw RunError(path + ": cannot write: " + std::strerror(errno));
}

} // namespace headless
