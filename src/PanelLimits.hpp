// The limits that every panel keeps, whoever wrote its instrument: a patch from anywhere can
// carry one, and the panel is drawn from it before anyone has agreed to run it. Each number is
// far above what real instruments and panel art need (the README gives the measurements), and
// low enough that reading and drawing cost a few megabytes and milliseconds at most.
#pragma once
#include <cstddef>

/// The instrument text that a patch keeps, and the start of a file that the widget-section
/// reader reads. Csound's largest manual example is 35 KB.
const size_t VELLORA_MAX_TEXT_BYTES = 1 << 20;
/// One line of the widget section; longer lines are skipped. The manual's longest line is 289.
const size_t VELLORA_MAX_LINE_BYTES = 4096;
/// Controls of one widget section; the rest are left out.
const size_t VELLORA_MAX_CONTROLS = 4096;

/// A picture file.
const size_t VELLORA_MAX_PICTURE_BYTES = 4 << 20;
/// Numbers in a picture's text: NanoSVG makes at most three points of each.
const size_t VELLORA_MAX_PICTURE_NUMBERS = 60000;
/// Elements (tags) in a picture's text.
const size_t VELLORA_MAX_PICTURE_ELEMENTS = 10000;
/// Elements open inside each other.
const size_t VELLORA_MAX_PICTURE_DEPTH = 64;

/// Panel units, either way from a panel's corner: 2000 columns of 15 units, as far as Rack's rack
/// reaches from its origin (RACK_OFFSET). A panel is at least one column wide.
const int VELLORA_MAX_PANEL_UNITS = 30000;
const int VELLORA_MIN_PANEL_WIDTH = 15;
