// Fonts and text layout shared by the recorder (which decides the rows) and the renderer (which
// draws their glyphs), so that both always agree. Layout follows NanoVG's font stash: text is laid
// out in pixels of a pixel scale (the transform's font scale times the device's pixel ratio), the
// size truncated to tenths of a pixel, each advance and each kerning-plus-spacing step rounded to a
// whole pixel, and each glyph's unhinted coverage bitmap placed on whole pixels.
#pragma once

#include <standin/DrawingRecorder.hpp>

#include <cstddef>
#include <memory>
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

/** NanoVG's font scale for a transform: its average scale rounded to hundredths, at most 4. */
float fontScale(const float* xform);

/** Vertical metrics in drawing units: the ascender (above the baseline, positive), the descender
 * (below, negative) and the distance between lines (the line gap included). */
struct VerticalMetrics {
    float ascender = 0.f;
    float descender = 0.f;
    float lineHeight = 0.f;
};
/** False, with zero metrics, when the style has no usable font at that pixel scale. */
bool verticalMetrics(const Style& style, float pixelScale, VerticalMetrics* metrics);

/** A glyph as drawn: the top-left corner of its coverage bitmap, in whole layout pixels. */
struct PlacedGlyph {
    unsigned index = 0;
    float left = 0.f;
    float top = 0.f;
};

/** What a text call draws: its rows in drawing units, and its glyphs in layout pixels (drawing
 * units times the pixel scale). tenths is the font size in tenths of a layout pixel. */
struct Laid {
    std::vector<TextRow> rows;
    std::vector<PlacedGlyph> glyphs;
    int tenths = 0;
};

/** nvgText: one row aligned at (x, y). Nothing without a usable font or text. */
Laid layoutText(const Style& style, float pixelScale, float x, float y, const char* begin,
                const char* end);
/** nvgTextBox: rows broken two at a time as NanoVG does, each aligned inside [x, x + rowWidth],
 * lineHeight × the font's line distance apart. Nothing without a horizontal alignment. */
Laid layoutTextBox(const Style& style, float pixelScale, float x, float y, float rowWidth,
                   const char* begin, const char* end);

/** The advance width of text drawn at (x, y) and, when bounds is not null, its box: the glyph
 * quads horizontally, the line (ascender to one line distance below it) vertically. 0, with bounds
 * untouched, without a usable font. */
float textBounds(const Style& style, float pixelScale, float x, float y, const char* begin,
                 const char* end, float* bounds);

/** One row of a broken text, as byte offsets: [start, end) is drawn, next is where the next row's
 * search begins. width, minX and maxX are in drawing units from the row's pen start. */
struct Line {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    float width = 0.f;
    float minX = 0.f;
    float maxX = 0.f;
};
/** nvgTextBreakLines: greedy breaking into rows no wider than rowWidth, at most maxRows. */
std::vector<Line> breakLines(const Style& style, float pixelScale, const char* begin,
                             const char* end, float rowWidth, std::size_t maxRows);

/** A glyph's coverage, row by row from the top, 0 to 255. */
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> coverage;
};
/** The bitmap of glyph index of font at tenths of a pixel; null when there is none to draw. */
std::shared_ptr<const GlyphBitmap> glyphBitmap(int font, int tenths, unsigned index);

} // namespace text
} // namespace standin
