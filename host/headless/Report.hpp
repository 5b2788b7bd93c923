// The run as one self-contained web page: panel, controls, plots, sound, messages, settings.
#pragma once

#include "Inspect.hpp"
#include "OutputAnalysis.hpp"

#include <string>
#include <utility>
#include <vector>

namespace headless {

struct ReportOutput {
    /// "output 0 \"out\"".
    std::string name;
    /// Not owned.
    const OutputAnalysis* analysis;
};

struct ReportContent {
    /// The plug-in's slug and name.
    std::string title;
    std::string instrument;
    /// "running", "could not compile", "performance ended ..."
    std::string status;
    bool failed = false;
    /// Each "FILE:LINE: error: MESSAGE".
    std::vector<std::string> errors;
    /// What the plug-in and Csound printed.
    std::string messages;
    /// The panel as PNG bytes, and how large it is.
    std::string panelPng;
    std::string panelSize;
    /// Null when the instrument could not be inspected; then inspectionProblem says why.
    const Inspection* inspection = nullptr;
    std::string inspectionProblem;
    /// Per control of the inspection: its final value or signal, or empty.
    std::vector<std::string> controlValues;
    /// One per recorded channel: a poly(N) port gives N.
    std::vector<ReportOutput> outputs;
    /// The output ports that those channels come from.
    int outputPorts = 0;
    /// Run rate, Hz.
    int rate = 44100;
    /// Name and value, in the order shown.
    std::vector<std::pair<std::string, std::string>> settings;
};

/// The page, with every picture and sound inside it: it fetches nothing.
std::string reportHtml(const ReportContent& content);

/// Writes the page to path. Throws RunError naming the file.
void writeReport(const std::string& path, const std::string& html);

} // namespace headless
