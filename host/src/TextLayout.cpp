/*
 * Lays out, measures, breaks and rasterises text with FreeType, following NanoVG's rounding. Fonts
 * sit in one process-wide registry, and a font id is an index into its list. Functions that use a
 * font lock the registry, resolve the style to a Sized and walk the bytes with a Pen, whose steps
 * serve drawing, measuring and line breaking alike. The work is done in layout pixels, which are
 * user units times pixelScale; rows, bounds and metrics are divided back, while placed glyphs stay
 * in layout pixels. glyphBitmap turns a placed glyph's index and the layout's size in tenths into
 * cached coverage.
 */
#include "TextLayout.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace standin {
namespace text {
namespace {

// The font stash keeps sizes in tenths of a pixel in a short.
const int maxTenths = 32767;
// Bitmap bytes kept per face before the cache starts again.
const std::size_t maxCachedBytes = std::size_t(32) << 20;

/** A glyph's metrics in font units. */
struct GlyphInfo {
    // FT_Get_Char_Index gives 0 for a codepoint the font lacks, and glyph 0 is the font's
    // missing-glyph shape.
    unsigned index = 0;
    int advance = 0;
    /** No outline: its bitmap box is empty. */
    bool empty = true;
    // y points up here as in the font, so Pen negates yMax to find the top edge.
    int xMin = 0, xMax = 0, yMax = 0;
};

// One font file with its FreeType handle and its caches. Looking up a glyph may fill a cache and
// replaces the contents of the handle's glyph slot, so even reading needs the registry's lock.
struct Face {
    // The key by which createFont finds a face that is already loaded.
    std::string file;
    FT_Face face = nullptr;
    /** The horizontal header's metrics in font units; the font's size is ascent - descent. */
    int ascent = 0;
    // Negative when the font reaches below the baseline, so the difference adds up both parts: 800
    // and -200 give 1000.
    int descent = 0;
    int lineGap = 0;
    /** ASCII, which nearly all panel text is, in a table; the rest in a map. */
    GlyphInfo ascii[128];
    // Marks entries that have been tried, including those whose load failed, so a bad glyph is not
    // loaded again each time.
    bool asciiLoaded[128] = {};
    std::unordered_map<uint32_t, GlyphInfo> glyphs;
    // Keyed by glyph index and size in tenths. Null is stored for glyphs with nothing to draw, so
    // they are not rasterised again. The pointers are shared, so a caller's bitmap outlives a
    // clearing of the cache.
    std::map<std::pair<unsigned, int>, std::shared_ptr<const GlyphBitmap>> bitmaps;
    // The sum of the coverage sizes in bitmaps; both have to change together.
    std::size_t bitmapBytes = 0;

    // createFont makes this positive before a face enters the registry, because sizes are divided
    // by it.
    int height() const { return ascent - descent; }

    // Loads on first use. The reference stays good as long as the face does: the table is fixed,
    // and a growing unordered_map does not move its elements.
    const GlyphInfo& glyph(uint32_t codepoint) {
        if (codepoint < 128) {
            if (!asciiLoaded[codepoint]) {
                ascii[codepoint] = load(codepoint);
                asciiLoaded[codepoint] = true;
            }
            return ascii[codepoint];
        }
        auto found = glyphs.find(codepoint);
        if (found != glyphs.end())
            return found->second;
        return glyphs.emplace(codepoint, load(codepoint)).first->second;
    }

    // Reads unscaled metrics, so one entry serves each size. When the load fails, the index is
    // kept with no advance and an empty box.
    GlyphInfo load(uint32_t codepoint) const {
        GlyphInfo info;
        info.index = FT_Get_Char_Index(face, codepoint);
        if (FT_Load_Glyph(face, info.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0)
            return info;
        info.advance = int(face->glyph->metrics.horiAdvance);
        const FT_Outline& outline = face->glyph->outline;
        // A space has an advance but no points, so it stays empty.
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && outline.n_points > 0) {
            FT_BBox box;
            // The control box includes the curves' control points, so it may be larger than the
            // ink but does not cut into it. rasterise uses the same box, which makes bitmap and
            // quad agree.
            FT_Outline_Get_CBox(&outline, &box);
            info.empty = false;
            info.xMin = int(box.xMin);
            info.xMax = int(box.xMax);
            info.yMax = int(box.yMax);
        }
        return info;
    }

    // Takes glyph indices, not codepoints, and gives font units; a font without kerning, or a
    // failed lookup, counts as 0.
    int kerning(unsigned left, unsigned right) const {
        if (!FT_HAS_KERNING(face))
            return 0;
        FT_Vector delta;
        if (FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &delta) != 0)
            return 0;
        return int(delta.x);
    }
};

// Binds a name to a face it does not own; several names may share one face.
struct FontEntry {
    std::string name;
    Face* face = nullptr;
};

// Faces live as long as the process: ids stay valid in every context.
struct Registry {
    // Guards the lists, the caches inside each face and the FreeType calls, since a FreeType face
    // must not be used by two threads at once.
    std::mutex mutex;
    // Created by the first createFont that has to load a file.
    FT_Library library = nullptr;
    // Held by pointer, so the addresses in FontEntry stay good when the vector grows.
    std::vector<std::unique_ptr<Face>> faces;
    // Entries are only appended, which is what keeps ids stable.
    std::vector<FontEntry> fonts;
};

// The instance is not deleted, so no destructor runs at exit and static objects that are torn down
// late can still use it.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

/** The face of a font id, or null; call with the registry locked. */
Face* faceOf(int font) {
    Registry& r = registry();
    if (font < 0 || std::size_t(font) >= r.fonts.size())
        return nullptr;
    return r.fonts[font].face;
}

/** Decodes one UTF-8 sequence at p; malformed bytes decode one at a time as U+FFFD. */
uint32_t decodeUtf8(const char* p, const char* end, std::size_t* length) {
    // A plain char may be signed, and the shifts and comparisons below need bytes of 0..255.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    // p must lie before end, because the lead byte is read without a check.
    std::size_t available = std::size_t(end - p);
    unsigned char lead = s[0];
    std::size_t count = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
    *length = 1;
    if (count == 1)
        return lead;
    // A stray continuation byte, or a sequence cut off by the end of the run, uses up one byte.
    if (count == 0 || count > available)
        return 0xFFFD;
    // The mask keeps the lead byte's payload bits, and each further byte adds six. E2 82 AC gives
    // 2, then 0x82, then 0x20AC.
    uint32_t codepoint = lead & (0x7F >> count);
    for (std::size_t i = 1; i < count; ++i) {
        // The length is still 1 here, so decoding resumes right after the lead byte and a good
        // character behind a broken sequence is not swallowed.
        if ((s[i] & 0xC0) != 0x80)
            return 0xFFFD;
        codepoint = (codepoint << 6) | (s[i] & 0x3F);
    }
    *length = count;
    return codepoint;
}

/** A font at one size in layout pixels. */
struct Sized {
    Face* face = nullptr;
    // Between 2 and maxTenths once sizedFont has succeeded.
    int tenths = 0;
    /** Layout pixels per font unit. */
    float scale = 0.f;
    /** The letter spacing in layout pixels. */
    float spacing = 0.f;
    // Layout pixels per user unit, by which results are divided on the way out.
    float pixelScale = 1.f;
    /** The ascender, descender and line distance over the font's size. */
    float ascender = 0.f;
    // Keeps the sign of the face's descent, so it is usually negative.
    float descender = 0.f;
    float lineHeight = 0.f;
};

/** The style's font at its size in pixels of pixelScale; false when there is none to draw with
 * (no font, a size that is not positive, or under 0.2 pixels). Call with the registry locked. */
bool sizedFont(const Style& style, float pixelScale, Sized* sized) {
    float pixels = style.size * pixelScale;
    // A NaN has to be turned away here, because converting it to int below would be undefined.
    if (!std::isfinite(pixels) || !(pixels > 0.f))
        return false;
    Face* face = faceOf(style.font);
    if (!face)
        return false;
    float tenths = pixels * 10.f;
    // Capped while still a float, since a value too large for an int has no defined conversion.
    // The size is cut, not rounded: 12.34 pixels become 123 tenths.
    sized->tenths = tenths >= float(maxTenths) ? maxTenths : int(tenths);
    if (sized->tenths < 2)
        return false;
    sized->face = face;
    sized->pixelScale = pixelScale;
    // Uses the cut size rather than the requested one, so that layout agrees with rasterise, which
    // is given only the tenths. At 200 tenths a face 1000 units high has a scale of 0.02.
    sized->scale = (float(sized->tenths) / 10.f) / float(face->height());
    float spacing = style.letterSpacing * pixelScale;
    // Without this, a spacing that is not finite would spoil each pen position after the first
    // glyph.
    sized->spacing = std::isfinite(spacing) ? spacing : 0.f;
    float height = float(face->height());
    sized->ascender = float(face->ascent) / height;
    sized->descender = float(face->descent) / height;
    // A height of 1000 with a gap of 200 gives 1.2.
    sized->lineHeight = float(face->height() + face->lineGap) / height;
    return true;
}

/** Where the baseline sits below a y of the vertical alignment, in layout pixels. */
float baselineOffset(const Sized& sized, int align) {
    // y points down, so top alignment pushes the baseline down and a negative descender pulls it
    // up for the bottom. At 20 pixels with ratios 0.8 and -0.2, top gives 16, middle 6 and bottom
    // -4. If several bits are set, the first one tested wins.
    float tenths = float(sized.tenths);
    if (align & NVG_ALIGN_TOP)
        return sized.ascender * tenths / 10.f;
    if (align & NVG_ALIGN_MIDDLE)
        return (sized.ascender + sized.descender) / 2.f * tenths / 10.f;
    if (align & NVG_ALIGN_BASELINE)
        return 0.f;
    if (align & NVG_ALIGN_BOTTOM)
        return sized.descender * tenths / 10.f;
    return 0.f;
}

/** One glyph on the pen line, in layout pixels. */
struct PenGlyph {
    uint32_t codepoint = 0;
    // Offsets from the run's first byte; the end is exclusive.
    std::size_t byteStart = 0;
    std::size_t byteEnd = 0;
    unsigned index = 0;
    /** The pen before the glyph's kerning and spacing, and after its advance. */
    float x = 0.f;
    float nextX = 0.f;
    /** The glyph's quad: its bitmap with a blank pixel all round. */
    float quadLeft = 0.f;
    float quadRight = 0.f;
    float quadTop = 0.f;
};

/** Walks the glyphs of a run from a pen position: kerning and letter spacing before each glyph
 * but the first, then its advance, each rounded to whole pixels; the quads truncated to whole
 * pixels. Call with the registry locked. */
class Pen {
public:
    Pen(const Sized& sized, float x, float y, const char* begin, const char* end)
        : sized(sized), x(x), y(y), begin(begin), p(begin), end(end) {}

    bool next(PenGlyph* g) {
        // A null or empty run yields no glyph, so callers may pass one.
        if (!begin || p >= end)
            return false;
        std::size_t length = 1;
        g->codepoint = decodeUtf8(p, end, &length);
        g->byteStart = std::size_t(p - begin);
        g->byteEnd = g->byteStart + length;
        p += length;
        const GlyphInfo& info = sized.face->glyph(g->codepoint);
        g->index = info.index;
        g->x = x;
        if (hasPrevious) {
            // Truncation goes towards zero, so after adding a half 0.7 moves the pen by 1, but
            // -0.7 moves it by 0.
            float kern = float(sized.face->kerning(previous, info.index)) * sized.scale;
            x += std::trunc(kern + sized.spacing + 0.5f);
        }
        // A glyph without an outline keeps this zero box, so its quad is just the two border
        // pixels wide.
        int x0 = 0, y0 = 0, x1 = 0;
        if (!info.empty) {
            // The box grows outwards to whole pixels. At a scale of 0.02, an xMin of 60 and an
            // xMax of 530 give 1.2 and 10.6, so 1 and 11, and a quad 12 pixels wide with its
            // border.
            x0 = int(std::floor(float(info.xMin) * sized.scale));
            y0 = int(std::floor(float(-info.yMax) * sized.scale));
            x1 = int(std::ceil(float(info.xMax) * sized.scale));
        }
        g->quadLeft = std::trunc(x + float(x0 - 1));
        g->quadTop = std::trunc(y + float(y0 - 1));
        g->quadRight = g->quadLeft + float(x1 - x0 + 2);
        // The advance is cut to tenths of a pixel before it is rounded to whole ones: 7.46 goes to
        // 7.4 and then 7, 7.58 to 7.5 and then 8.
        float advance = std::trunc(sized.scale * float(info.advance) * 10.f);
        x += std::trunc(advance / 10.f + 0.5f);
        g->nextX = x;
        previous = info.index;
        hasPrevious = true;
        return true;
    }

    float position() const { return x; }

private:
    // Held by reference, so the Sized has to outlive the pen.
    const Sized& sized;
    float x;
    float y;
    const char* begin;
    const char* p;
    const char* end;
    unsigned previous = 0;
    bool hasPrevious = false;
};

/** The pen's travel over a run, in layout pixels. */
float advanceOf(const Sized& sized, const char* begin, const char* end) {
    // The steps are whole pixels and do not depend on where the pen stands, so the travel measured
    // from 0 also holds for a run drawn elsewhere.
    Pen pen(sized, 0.f, 0.f, begin, end);
    PenGlyph g;
    while (pen.next(&g)) {
    }
    return pen.position();
}

/** Where a run starts for the horizontal alignment, in layout pixels. */
float alignedStart(const Sized& sized, int align, float x, const char* begin, const char* end) {
    // Left wins when several bits are set, and no bit at all acts as left. Right and centre cost
    // an extra walk over the run.
    if (align & NVG_ALIGN_LEFT)
        return x;
    if (align & NVG_ALIGN_RIGHT)
        return x - advanceOf(sized, begin, end);
    // May land on half a pixel: a travel of 25 starts the run 12.5 before x. Pen later cuts the
    // quads to whole pixels.
    if (align & NVG_ALIGN_CENTER)
        return x - advanceOf(sized, begin, end) * 0.5f;
    return x;
}

/** Draws one run as nvgText does, appending its row and glyphs. */
void placeRun(const Sized& sized, int align, float x, float y, const char* begin, const char* end,
              Laid* laid) {
    float ps = sized.pixelScale;
    // The start is settled before the drawing pen is made, because alignment needs the travel of
    // the whole run.
    float penX = alignedStart(sized, align, x * ps, begin, end);
    float baseline = y * ps + baselineOffset(sized, align);
    Pen pen(sized, penX, baseline, begin, end);
    PenGlyph g;
    while (pen.next(&g)) {
        PlacedGlyph placed;
        placed.index = g.index;
        // Steps over the quad's blank border to the corner of the bitmap itself. Glyphs without
        // ink are placed too, and glyphBitmap gives null for them.
        placed.left = g.quadLeft + 1.f;
        placed.top = g.quadTop + 1.f;
        laid->glyphs.push_back(placed);
    }
    TextRow row;
    row.text.assign(begin, end);
    // The row goes back to user units, while the glyphs above stay in layout pixels to match
    // bitmaps of the same size in tenths.
    row.x = penX / ps;
    row.y = baseline / ps;
    // This is the pen's travel, not the extent of the ink.
    row.width = (pen.position() - penX) / ps;
    laid->rows.push_back(std::move(row));
}

// cjk is kept apart from character because a row may break before such a glyph without a space.
enum class CharType { space, newline, character, cjk };

// previous is the codepoint before c, or 0 at the start. It makes a carriage return and line feed
// pair count as one newline.
CharType typeOf(uint32_t c, uint32_t previous) {
    switch (c) {
    case 9:
    case 11:
    case 12:
    case 32:
    case 0xA0:
        return CharType::space;
    // The second half of a pair is a space, so the pair ends one row instead of two.
    case 10:
        return previous == 13 ? CharType::space : CharType::newline;
    case 13:
        return previous == 10 ? CharType::space : CharType::newline;
    case 0x85:
        return CharType::newline;
    default:
        break;
    }
    // Unicode blocks of Chinese, Japanese and Korean text, with their punctuation and full-width
    // forms.
    bool cjk = (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x30FF) ||
               (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x1100 && c <= 0x11FF) ||
               (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF);
    return cjk ? CharType::cjk : CharType::character;
}

// These kinds extend a row; spaces do not.
bool isCharacter(CharType t) {
    return t == CharType::character || t == CharType::cjk;
}

/** Breaks a run as nvgTextBreakLines does, the pen starting at startX. The rows' widths and
 * extents are in layout pixels, measured from the pen before a row's first glyph, so a row that
 * starts after a space or a break carries that glyph's kerning and spacing. */
std::vector<Line> breakPixels(const Sized& sized, float startX, const char* begin, const char* end,
                              float rowWidth, std::size_t maxRows) {
    std::vector<Line> lines;
    // Zero rows must be caught here, because the limit is tested only after a row has been added.
    if (maxRows == 0 || !begin || end <= begin)
        return lines;
    std::size_t total = std::size_t(end - begin);
    Pen pen(sized, startX, 0.f, begin, end);
    PenGlyph g;
    // False while the spaces before a row's first character are being skipped.
    bool inRow = false;
    // The row being built. It ends at its latest character, so trailing spaces are left out of its
    // end and width.
    Line row;
    float rowStartX = 0.f;
    // Where the current word begins, and so where the next row resumes after a break.
    std::size_t wordStart = 0;
    float wordStartX = 0.f, wordMinX = 0.f;
    // Where the row could be closed. Equal to row.start as long as it has no such place.
    std::size_t breakEnd = 0;
    float breakWidth = 0.f, breakMaxX = 0.f;
    CharType previousType = CharType::space;
    uint32_t previousCode = 0;
    // Opens a row that may begin before the glyph just read: x and start tell where it begins,
    // while the end, width and right edge come from at. After a break between words the new row
    // thus already holds the word so far.
    auto startRow = [&](const PenGlyph& at, float x, std::size_t start, float minX) {
        rowStartX = x;
        row.start = start;
        row.end = at.byteEnd;
        row.width = at.nextX - rowStartX;
        row.minX = minX;
        row.maxX = at.quadRight - rowStartX;
    };
    while (pen.next(&g)) {
        CharType type = typeOf(g.codepoint, previousCode);
        if (type == CharType::newline) {
            // A newline with no open row gives an empty line placed at the newline itself, so
            // blank lines are kept.
            Line line = inRow ? row : Line();
            if (!inRow)
                line.start = line.end = g.byteStart;
            line.next = g.byteEnd;
            lines.push_back(line);
            // The rest of the text is left unread; a caller can go on from line.next.
            if (lines.size() >= maxRows)
                return lines;
            inRow = false;
        } else if (!inRow) {
            // Leading spaces belong to no row: the first row of "  ab" starts at byte 2.
            if (isCharacter(type)) {
                inRow = true;
                // The width is not tested for a row's first glyph, so a row holds at least one
                // glyph even when rowWidth is smaller or zero. layoutTextBox relies on this to
                // move forward.
                startRow(g, g.x, g.byteStart, g.quadLeft - g.x);
                wordStart = g.byteStart;
                wordStartX = g.x;
                wordMinX = row.minX;
                // Marks that the row has no place to break yet.
                breakEnd = row.start;
                breakWidth = breakMaxX = 0.f;
            }
        } else {
            float nextWidth = g.nextX - rowStartX;
            // Spaces leave the row as it is, but a later word's width counts them, since it is
            // measured from the row's start.
            if (isCharacter(type)) {
                row.end = g.byteEnd;
                row.width = g.nextX - rowStartX;
                row.maxX = g.quadRight - rowStartX;
            }
            // At the first space after a word, the row's width and right edge still describe the
            // text up to that word.
            if ((isCharacter(previousType) && type == CharType::space) || type == CharType::cjk) {
                breakEnd = g.byteStart;
                breakWidth = row.width;
                breakMaxX = row.maxX;
            }
            if ((previousType == CharType::space && isCharacter(type)) || type == CharType::cjk) {
                wordStart = g.byteStart;
                wordStartX = g.x;
                wordMinX = g.quadLeft - rowStartX;
            }
            // Only a character can overflow; spaces may hang over the edge. With glyphs 10 pixels
            // wide and a rowWidth of 30, the c of "ab cd" reaches 40, so the line is "ab" with a
            // width of 20, and next is byte 3.
            if (isCharacter(type) && nextWidth > rowWidth) {
                Line line = row;
                if (breakEnd == row.start) {
                    // A word longer than the row: it breaks before this glyph.
                    line.end = g.byteStart;
                    // The glyph that did not fit opens the next row, so no byte is lost: with
                    // 10-pixel glyphs and a rowWidth of 25, "abcd" gives "ab" and "cd".
                    line.next = g.byteStart;
                    lines.push_back(line);
                    if (lines.size() >= maxRows)
                        return lines;
                    startRow(g, g.x, g.byteStart, g.quadLeft - g.x);
                    wordStart = g.byteStart;
                    wordStartX = g.x;
                    wordMinX = row.minX;
                } else {
                    line.end = breakEnd;
                    line.width = breakWidth;
                    line.maxX = breakMaxX;
                    // Skips the spaces between the break and the word that moves down.
                    line.next = wordStart;
                    lines.push_back(line);
                    if (lines.size() >= maxRows)
                        return lines;
                    // The unfinished word moves to the new row, whose origin goes back to the pen
                    // position before that word.
                    startRow(g, wordStartX, wordStart, wordMinX);
                }
                breakEnd = row.start;
                breakWidth = breakMaxX = 0.f;
            }
        }
        // Also reached after a newline, which typeOf needs to recognise the second half of a pair.
        previousCode = g.codepoint;
        previousType = type;
    }
    // The last row has no break to close it. If only spaces follow the last newline, no row is
    // open and none is added.
    if (inRow) {
        // Takes in trailing spaces, so a caller that resumes here finds nothing left.
        row.next = total;
        lines.push_back(row);
    }
    return lines;
}

/** A glyph outline flattened into polygons, in font units, as NanoVG's rasteriser flattens it:
 * each curve split at its midpoint until the midpoint lies within a tolerance of the chord's. */
struct Flattener {
    // One polygon for each contour; the edge from the last point back to the first is implied.
    std::vector<std::vector<std::pair<float, float>>> contours;
    // Kept squared so that the distance test needs no square root. rasterise sets it before the
    // outline is walked.
    float toleranceSquared = 0.f;
    // The last point added. FreeType's callbacks pass only the new points, so a segment starts
    // here.
    float x = 0.f, y = 0.f;

    // Needs an open contour, which moveTo provides: FreeType begins each contour with it.
    void add(float px, float py) {
        contours.back().emplace_back(px, py);
        x = px;
        y = py;
    }

    // (mx, my) is the curve's own midpoint, compared with the chord's. From (0, 0) over (50, 100)
    // to (100, 0) they are (50, 50) and (50, 0), a distance of 50. Only a piece's end is added,
    // since its start is already in the contour.
    void quadratic(float x0, float y0, float x1, float y1, float x2, float y2, int depth) {
        float mx = (x0 + 2.f * x1 + x2) / 4.f, my = (y0 + 2.f * y1 + y2) / 4.f;
        float dx = (x0 + x2) / 2.f - mx, dy = (y0 + y2) / 2.f - my;
        if (depth > 16)
            return;
        if (dx * dx + dy * dy > toleranceSquared) {
            // The first half goes first, so that points come out in order along the curve.
            quadratic(x0, y0, (x0 + x1) / 2.f, (y0 + y1) / 2.f, mx, my, depth + 1);
            quadratic(mx, my, (x1 + x2) / 2.f, (y1 + y2) / 2.f, x2, y2, depth + 1);
        } else {
            add(x2, y2);
        }
    }

    // Works like quadratic, with the weights 1, 3, 3, 1 over 8 for a cubic's midpoint.
    void cubic(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
               int depth) {
        float mx = (x0 + 3.f * (x1 + x2) + x3) / 8.f, my = (y0 + 3.f * (y1 + y2) + y3) / 8.f;
        float dx = (x0 + x3) / 2.f - mx, dy = (y0 + y3) / 2.f - my;
        if (depth > 16)
            return;
        if (dx * dx + dy * dy > toleranceSquared) {
            // Halves the curve by repeated midpoints: a and ab are the control points of the first
            // half, bc and c those of the second, and the halves meet at (mx, my).
            float ax = (x0 + x1) / 2.f, ay = (y0 + y1) / 2.f;
            float bx = (x1 + x2) / 2.f, by = (y1 + y2) / 2.f;
            float cx = (x2 + x3) / 2.f, cy = (y2 + y3) / 2.f;
            float abx = (ax + bx) / 2.f, aby = (ay + by) / 2.f;
            float bcx = (bx + cx) / 2.f, bcy = (by + cy) / 2.f;
            cubic(x0, y0, ax, ay, abx, aby, mx, my, depth + 1);
            cubic(mx, my, bcx, bcy, cx, cy, x3, y3, depth + 1);
        } else {
            add(x3, y3);
        }
    }

    // FreeType hands each callback the pointer given to FT_Outline_Decompose, here the Flattener.
    // The callbacks return 0 because another value would stop the walk.
    static Flattener& of(void* user) { return *static_cast<Flattener*>(user); }
    static int moveTo(const FT_Vector* to, void* user) {
        Flattener& f = of(user);
        f.contours.emplace_back();
        f.add(float(to->x), float(to->y));
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user) {
        of(user).add(float(to->x), float(to->y));
        return 0;
    }
    static int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
        Flattener& f = of(user);
        f.quadratic(f.x, f.y, float(c->x), float(c->y), float(to->x), float(to->y), 0);
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        Flattener& f = of(user);
        f.cubic(f.x, f.y, float(c1->x), float(c1->y), float(c2->x), float(c2->y), float(to->x),
                float(to->y), 0);
        return 0;
    }
};

/** Renders a glyph's unhinted outline, flattened, into a coverage bitmap of its pixel box. Call
 * with the registry locked. */
std::shared_ptr<const GlyphBitmap> rasterise(FT_Library library, Face& face, unsigned index,
                                             int tenths) {
    // The same formula as in sizedFont, so the bitmap fits the box the pen laid out. Null means
    // there is nothing to draw or FreeType failed.
    float scale = (float(tenths) / 10.f) / float(face.height());
    if (FT_Load_Glyph(face.face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
        face.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    // Points into the face's glyph slot, so no other glyph may be loaded until the outline has
    // been decomposed.
    FT_Outline& outline = face.face->glyph->outline;
    if (outline.n_points <= 0)
        return nullptr;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // Rounds outwards just as Pen::next does, so the bitmap is as wide as the quad less its two
    // border pixels. y is turned to point down: y0 is the top edge and y1 the bottom one.
    int x0 = int(std::floor(float(box.xMin) * scale));
    int y0 = int(std::floor(float(-box.yMax) * scale));
    int x1 = int(std::ceil(float(box.xMax) * scale));
    int y1 = int(std::ceil(float(-box.yMin) * scale));
    auto bitmap = std::make_shared<GlyphBitmap>();
    bitmap->width = x1 - x0;
    bitmap->height = y1 - y0;
    if (bitmap->width <= 0 || bitmap->height <= 0)
        return nullptr;

    Flattener flat;
    // 0.35 of a pixel in font units, since curves are flattened before scaling: at a scale of 0.02
    // it is 17.5 units.
    float tolerance = 0.35f / scale;
    flat.toleranceSquared = tolerance * tolerance;
    FT_Outline_Funcs funcs;
    // Also zeroes the shift and delta fields, which FreeType would apply to the coordinates it
    // passes on.
    std::memset(&funcs, 0, sizeof funcs);
    funcs.move_to = &Flattener::moveTo;
    funcs.line_to = &Flattener::lineTo;
    funcs.conic_to = &Flattener::conicTo;
    funcs.cubic_to = &Flattener::cubicTo;
    if (FT_Outline_Decompose(&outline, &funcs, &flat) != 0)
        return nullptr;
    std::size_t points = 0;
    for (const auto& contour : flat.contours)
        points += contour.size();
    // Contour ends are stored as short below, so larger point numbers would not fit.
    if (points == 0 || points > 32767 || flat.contours.size() > 32767)
        return nullptr;

    // The polygons in 26.6 pixels, the bitmap's bottom-left corner at the origin.
    FT_Outline polygon;
    // The polygon now has to be released, so no return may come between here and FT_Outline_Done.
    if (FT_Outline_New(library, FT_UInt(points), FT_Int(flat.contours.size()), &polygon) != 0)
        return nullptr;
    std::size_t n = 0;
    for (std::size_t c = 0; c < flat.contours.size(); ++c) {
        for (const auto& p : flat.contours[c]) {
            polygon.points[n].x = FT_Pos(std::lround((p.first * scale - float(x0)) * 64.f));
            // 26.6 format counts 64 steps to a pixel, and y still points up. If the box reaches 3
            // pixels below the baseline, y1 is 3 and a point at -3 lands on 0.
            polygon.points[n].y = FT_Pos(std::lround((p.second * scale + float(y1)) * 64.f));
            // The curves are already lines, so each point is a corner on the outline and none is a
            // control point.
            polygon.tags[n] = FT_CURVE_TAG_ON;
            ++n;
        }
        // A contour is stored as the index of its last point, so this has to follow the loop over
        // its points.
        polygon.contours[c] = short(n - 1);
    }
    // FreeType draws into the buffer it is given, so pixels the outline does not reach keep this
    // zero.
    bitmap->coverage.assign(std::size_t(bitmap->width) * bitmap->height, 0);
    FT_Bitmap target;
    std::memset(&target, 0, sizeof target);
    target.width = unsigned(bitmap->width);
    target.rows = unsigned(bitmap->height);
    // A positive pitch puts the top row first in memory; rows follow each other without padding.
    target.pitch = bitmap->width;
    target.buffer = bitmap->coverage.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Error error = FT_Outline_Get_Bitmap(library, &polygon, &target);
    FT_Outline_Done(library, &polygon);
    if (error != 0)
        return nullptr;
    return bitmap;
}

} // namespace

// The same name and file give the same id again, so repeated calls do not grow the list. A known
// name with another file gets a new id. Returns -1 when FreeType cannot start or cannot open the
// file.
int createFont(const std::string& name, const std::string& file) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (std::size_t i = 0; i < r.fonts.size(); ++i) {
        if (r.fonts[i].name == name && r.fonts[i].face->file == file)
            return int(i);
    }
    // A file already loaded under another name is shared, along with its glyph caches.
    Face* face = nullptr;
    for (const std::unique_ptr<Face>& loaded : r.faces) {
        if (loaded->file == file)
            face = loaded.get();
    }
    if (!face) {
        if (!r.library && FT_Init_FreeType(&r.library) != 0) {
            // Left null after a failure, so that a later call tries again.
            r.library = nullptr;
            return -1;
        }
        FT_Face ftFace = nullptr;
        if (FT_New_Face(r.library, file.c_str(), 0, &ftFace) != 0)
            return -1;
        std::unique_ptr<Face> loaded(new Face);
        loaded->file = file;
        loaded->face = ftFace;
        // NanoVG sizes text by the horizontal header's ascent and descent.
        const TT_HoriHeader* hhea =
            static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_HHEA));
        if (hhea) {
            loaded->ascent = hhea->Ascender;
            loaded->descent = hhea->Descender;
            loaded->lineGap = hhea->Line_Gap;
        } else {
            loaded->ascent = ftFace->ascender;
            loaded->descent = ftFace->descender;
            // height is the full line distance, so the gap is what it has beyond the ascent and
            // descent: 1200 with 800 and -200 leaves 200. A negative gap counts as 0.
            loaded->lineGap = std::max(0, ftFace->height - (ftFace->ascender - ftFace->descender));
        }
        // Scales are divided by the height, so a face without a usable one gets 4/5 of the em
        // above the baseline and the rest below. Subtracting keeps the sum exact: an em of 2048
        // gives 1638 and -410.
        if (loaded->height() <= 0) {
            int em = ftFace->units_per_EM > 0 ? ftFace->units_per_EM : 1000;
            loaded->ascent = em * 4 / 5;
            loaded->descent = -(em - loaded->ascent);
        }
        // Taken before the move; the Face itself stays at the same address.
        face = loaded.get();
        r.faces.push_back(std::move(loaded));
    }
    FontEntry entry;
    entry.name = name;
    entry.face = face;
    r.fonts.push_back(entry);
    return int(r.fonts.size() - 1);
}

// Gives the earliest id when a name was registered with several files, and -1 when it is unknown.
int findFont(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (std::size_t i = 0; i < r.fonts.size(); ++i) {
        if (r.fonts[i].name == name)
            return int(i);
    }
    return -1;
}

bool isValidFont(int font) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    return faceOf(font) != nullptr;
}

// Copies the values unchecked; sizedFont later refuses sizes that cannot be drawn.
Style styleOf(const DrawState& state) {
    Style style;
    style.font = state.font;
    style.size = state.fontSize;
    style.letterSpacing = state.letterSpacing;
    style.lineHeight = state.lineHeight;
    style.align = state.textAlign;
    return style;
}

// Averages the lengths of the matrix's two rows, (t[0], t[2]) and (t[1], t[3]), so scales of 2 and
// 3 give 2.5. A result that is not finite becomes 0, and sizedFont draws nothing at a pixelScale
// of 0.
float fontScale(const float* t) {
    float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
    float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
    float average = (sx + sy) * 0.5f;
    if (!std::isfinite(average))
        return 0.f;
    // Rounds to hundredths, so tiny changes of the transform keep the same text size: 1.234
    // becomes 1.23. Scales above 4 stay at 4.
    return std::min(std::trunc(average / 0.01f + 0.5f) * 0.01f, 4.f);
}

bool verticalMetrics(const Style& style, float pixelScale, VerticalMetrics* metrics) {
    *metrics = VerticalMetrics();
    std::lock_guard<std::mutex> lock(registry().mutex);
    Sized sized;
    if (!sizedFont(style, pixelScale, &sized))
        return false;
    float tenths = float(sized.tenths);
    // Based on the size in tenths that is really used, not on style.size. pixelScale cannot be 0
    // here, because sizedFont would have failed.
    metrics->ascender = sized.ascender * tenths / 10.f / pixelScale;
    metrics->descender = sized.descender * tenths / 10.f / pixelScale;
    metrics->lineHeight = sized.lineHeight * tenths / 10.f / pixelScale;
    return true;
}

Laid layoutText(const Style& style, float pixelScale, float x, float y, const char* begin,
                const char* end) {
    Laid laid;
    if (!begin || end <= begin)
        return laid;
    std::lock_guard<std::mutex> lock(registry().mutex);
    Sized sized;
    if (!sizedFont(style, pixelScale, &sized))
        return laid;
    // Passed on so that the caller can ask glyphBitmap for bitmaps of this very size.
    laid.tenths = sized.tenths;
    placeRun(sized, style.align, x, y, begin, end, &laid);
    return laid;
}

Laid layoutTextBox(const Style& style, float pixelScale, float x, float y, float rowWidth,
                   const char* begin, const char* end) {
    Laid laid;
    int horizontal = style.align & (NVG_ALIGN_LEFT | NVG_ALIGN_CENTER | NVG_ALIGN_RIGHT);
    int vertical =
        style.align & (NVG_ALIGN_TOP | NVG_ALIGN_MIDDLE | NVG_ALIGN_BOTTOM | NVG_ALIGN_BASELINE);
    // Without a horizontal alignment bit the box stays empty, unlike layoutText, which then starts
    // at x.
    if (horizontal == 0 || !begin || end <= begin)
        return laid;
    std::lock_guard<std::mutex> lock(registry().mutex);
    Sized sized;
    if (!sizedFont(style, pixelScale, &sized))
        return laid;
    laid.tenths = sized.tenths;
    // The distance between rows in user units: a ratio of 1.2 at 200 tenths and a pixelScale of 2
    // gives 1.2 * 20 / 2 = 12, times the style's own factor.
    float lineStep = sized.lineHeight * float(sized.tenths) / 10.f / pixelScale * style.lineHeight;
    // NanoVG breaks two rows at a time, each pair starting afresh at the next row's first byte.
    const char* from = begin;
    for (;;) {
        std::vector<Line> lines = breakPixels(sized, 0.f, from, end, rowWidth * pixelScale, 2);
        // No row comes back at the end of the text or when only spaces are left.
        if (lines.empty())
            break;
        for (const Line& line : lines) {
            float width = line.width / pixelScale;
            // A row 60 wide, centred in a box of 100, starts at x + 50 - 30 = x + 20.
            float rowX = (horizontal & NVG_ALIGN_LEFT)     ? x
                         : (horizontal & NVG_ALIGN_CENTER) ? x + rowWidth * 0.5f - width * 0.5f
                                                           : x + rowWidth - width;
            // The row is already aligned, so placeRun is told left and does not shift it again.
            // Line offsets count from from, not from begin.
            placeRun(sized, NVG_ALIGN_LEFT | vertical, rowX, y, from + line.start, from + line.end,
                     &laid);
            y += lineStep;
        }
        // next lies past at least one glyph or newline, so the loop comes to an end.
        from += lines.back().next;
    }
    return laid;
}

float textBounds(const Style& style, float pixelScale, float x, float y, const char* begin,
                 const char* end, float* bounds) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    Sized sized;
    // bounds is not written in this case.
    if (!sizedFont(style, pixelScale, &sized))
        return 0.f;
    float startX = x * pixelScale;
    float baseline = y * pixelScale + baselineOffset(sized, style.align);
    // Both start at the pen, so a run without glyphs gives a box of no width.
    float minX = startX, maxX = startX;
    // The run is walked as if left-aligned and shifted afterwards, which saves a second walk to
    // measure it. The quads are therefore cut to pixels at the unshifted place.
    Pen pen(sized, startX, baseline, begin, end);
    PenGlyph g;
    while (pen.next(&g)) {
        minX = std::min(minX, g.quadLeft);
        maxX = std::max(maxX, g.quadRight);
    }
    float advance = pen.position() - startX;
    float shift = (style.align & NVG_ALIGN_LEFT)     ? 0.f
                  : (style.align & NVG_ALIGN_RIGHT)  ? advance
                  : (style.align & NVG_ALIGN_CENTER) ? advance * 0.5f
                                                     : 0.f;
    if (bounds) {
        float tenths = float(sized.tenths);
        // Top and bottom come from the font's metrics, not from the ink, so runs of one style have
        // the same height.
        float top = baseline - sized.ascender * tenths / 10.f;
        bounds[0] = (minX - shift) / pixelScale;
        bounds[1] = top / pixelScale;
        bounds[2] = (maxX - shift) / pixelScale;
        bounds[3] = (top + sized.lineHeight * tenths / 10.f) / pixelScale;
    }
    // This is the travel of the pen, which may differ from the width of the bounds.
    return advance / pixelScale;
}

std::vector<Line> breakLines(const Style& style, float pixelScale, const char* begin,
                             const char* end, float rowWidth, std::size_t maxRows) {
    std::vector<Line> lines;
    if (!begin || end <= begin)
        return lines;
    std::lock_guard<std::mutex> lock(registry().mutex);
    Sized sized;
    if (!sizedFont(style, pixelScale, &sized))
        return lines;
    // Taken from the whole text as one unbroken run, which matters because the quads behind minX
    // and maxX are cut to whole pixels from this start.
    float startX = alignedStart(sized, style.align, 0.f, begin, end);
    lines = breakPixels(sized, startX, begin, end, rowWidth * pixelScale, maxRows);
    for (Line& line : lines) {
        // Only the measures need converting; start, end and next are byte offsets.
        line.width /= pixelScale;
        line.minX /= pixelScale;
        line.maxX /= pixelScale;
    }
    return lines;
}

std::shared_ptr<const GlyphBitmap> glyphBitmap(int font, int tenths, unsigned index) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Face* face = faceOf(font);
    // Sizes outside the range that sizedFont produces are refused before the cache is searched.
    if (!face || tenths < 2 || tenths > maxTenths)
        return nullptr;
    std::pair<unsigned, int> key(index, tenths);
    // A hit may be a stored null, which is returned as it is.
    auto found = face->bitmaps.find(key);
    if (found != face->bitmaps.end())
        return found->second;
    std::shared_ptr<const GlyphBitmap> bitmap = rasterise(r.library, *face, index, tenths);
    std::size_t bytes = bitmap ? bitmap->coverage.size() : 0;
    // The face's whole cache is dropped at once, so nothing has to track the age of single
    // bitmaps. The new bitmap is stored afterwards, even if it is larger than the limit by itself.
    if (face->bitmapBytes + bytes > maxCachedBytes) {
        face->bitmaps.clear();
        face->bitmapBytes = 0;
    }
    face->bitmaps.emplace(key, bitmap);
    face->bitmapBytes += bytes;
    return bitmap;
}

} // namespace text
} // namespace standin
