// Fonts and text layout shared by the recorder (which decides the rows) and the renderer (which
// draws their glyphs), so that both always agree.
#pragma once

#include <standin/DrawingRecorder.hpp>

#include <cairo.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace standin {
namespace text {

/** Registers a font file process-wide; the id (>= 0) is valid in every context. -1 when FreeType
 * cannot load the file. Loading the same name and file again returns the same id. */
int createFont(const std::string& name, const std::string& file);
/** The id of the font registered under name, or -1. */
int findFont(const std::string& name);
bool isValidFont(int font);

/** What layout needs from the drawing state. */
struct Style {
    int font = -1;
    float size = 16.f;
    float letterSpacing = 0.f;
    float lineHeight = 1.f;
    int align = NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE;
};
Style styleOf(const DrawState& state);

/** Vertical metrics at the style's size: the ascender (above the baseline, positive), the
 * descender (below, negative) and the distance between lines (the line gap included). */
struct VerticalMetrics {
    float ascender = 0.f;
    float descender = 0.f;
    float lineHeight = 0.f;
};
/** False, with zero metrics, when the style has no usable font. */
bool verticalMetrics(const Style& style, VerticalMetrics* metrics);

/** The baseline for text placed at y with the style's vertical alignment. */
float baselineFor(const Style& style, float y);

/** A run of text measured on its own: its advance width (letter spacing between glyphs included)
 * and the horizontal extent of its glyph outlines, from the pen's start. */
struct Extent {
    float width = 0.f;
    float minX = 0.f;
    float maxX = 0.f;
};
Extent measure(const Style& style, const char* begin, const char* end);

/** One row of a broken text, as byte offsets: [start, end) is drawn, next is where the next row's
 * search begins. */
struct Line {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    Extent extent;
};
/** Greedy breaking into rows no wider than rowWidth: breaks at spaces, newlines force a break, a
 * word wider than a row is broken between characters (a row holds at least one character);
 * spaces at the start and end of a row are not part of it. At most maxRows rows. */
std::vector<Line> breakLines(const Style& style, const char* begin, const char* end, float rowWidth,
                             std::size_t maxRows);

/** The rows nvgText draws: one row, aligned at (x, y). Empty without a usable font or text. */
std::vector<TextRow> layoutText(const Style& style, float x, float y, const char* begin,
                                const char* end);
/** The rows nvgTextBox draws: each row aligned inside [x, x + rowWidth] by the horizontal
 * alignment, lineHeight × the font's line distance apart. Empty without a horizontal alignment. */
std::vector<TextRow> layoutTextBox(const Style& style, float x, float y, float rowWidth,
                                   const char* begin, const char* end);

/** The glyphs of a row, positioned from the row's pen start on its baseline, for drawing. */
std::vector<cairo_glyph_t> glyphRun(const Style& style, const std::string& row);
/** The cairo face of a font and the cairo font size (em height) matching the style's size.
 * Null when the font is not usable. Not owned. */
cairo_font_face_t* cairoFace(const Style& style, double* emSize);
/** Held while cairo draws with a font's face: FreeType faces are not thread-safe. */
std::mutex& faceMutex();

} // namespace text
} // namespace standin
