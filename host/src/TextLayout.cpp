#include "TextLayout.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

namespace standin {
namespace text {
namespace {

/** Glyph metrics in font units. */
struct GlyphInfo {
    unsigned index = 0;
    float advance = 0.f;
    float bearingX = 0.f;
    float width = 0.f;
};

struct Face {
    std::string file;
    FT_Face face = nullptr;
    cairo_font_face_t* cairo = nullptr;
    /** Font units from the baseline up to the ascender and down to the descender (negative); the
     * font's size is their difference, as NanoVG sizes text. */
    float ascender = 0.f;
    float descender = 0.f;
    float lineGap = 0.f;
    float unitsPerEm = 0.f;
    /** ASCII, which nearly all panel text is, in a table; the rest in a map. */
    GlyphInfo ascii[128];
    bool asciiLoaded[128] = {};
    std::unordered_map<uint32_t, GlyphInfo> glyphs;

    float height() const { return ascender - descender; }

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

    GlyphInfo load(uint32_t codepoint) const {
        GlyphInfo info;
        info.index = FT_Get_Char_Index(face, codepoint);
        if (FT_Load_Glyph(face, info.index, FT_LOAD_NO_SCALE) == 0) {
            info.advance = float(face->glyph->metrics.horiAdvance);
            info.bearingX = float(face->glyph->metrics.horiBearingX);
            info.width = float(face->glyph->metrics.width);
        }
        return info;
    }

    float kerning(unsigned left, unsigned right) const {
        if (!FT_HAS_KERNING(face))
            return 0.f;
        FT_Vector delta;
        if (FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &delta) != 0)
            return 0.f;
        return float(delta.x);
    }
};

struct FontEntry {
    std::string name;
    Face* face = nullptr;
};

// Faces live as long as the process: ids stay valid in every context, and cairo may keep glyphs
// of a face cached until exit.
struct Registry {
    std::mutex mutex;
    FT_Library library = nullptr;
    std::vector<std::unique_ptr<Face>> faces;
    std::vector<FontEntry> fonts;
};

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

bool usableSize(float size) {
    return std::isfinite(size) && size > 0.f;
}

/** Decodes one UTF-8 sequence at p; malformed bytes decode one at a time as U+FFFD. */
uint32_t decodeUtf8(const char* p, const char* end, std::size_t* length) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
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
    if (count == 0 || count > available)
        return 0xFFFD;
    uint32_t codepoint = lead & (0x7F >> count);
    for (std::size_t i = 1; i < count; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0xFFFD;
        codepoint = (codepoint << 6) | (s[i] & 0x3F);
    }
    *length = count;
    return codepoint;
}

bool isSpace(uint32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

/** A glyph placed on one pen line, in drawing units from the start of the run. */
struct Placed {
    uint32_t codepoint = 0;
    unsigned index = 0;
    std::size_t byteStart = 0;
    std::size_t byteEnd = 0;
    float x = 0.f;
    float advance = 0.f;
    float inkLeft = 0.f;
    float inkRight = 0.f;
};

/** Places every glyph of [begin, end) on one line: advances and kerning at the style's size, the
 * letter spacing between adjacent glyphs. Empty when the font is not usable. */
std::vector<Placed> place(const Style& style, const char* begin, const char* end) {
    std::vector<Placed> placed;
    if (!begin || end <= begin || !usableSize(style.size))
        return placed;
    std::lock_guard<std::mutex> lock(registry().mutex);
    Face* face = faceOf(style.font);
    if (!face)
        return placed;
    float scale = style.size / face->height();
    float spacing = std::isfinite(style.letterSpacing) ? style.letterSpacing : 0.f;
    float pen = 0.f;
    placed.reserve(std::size_t(end - begin));
    for (const char* p = begin; p < end;) {
        std::size_t length = 1;
        Placed glyph;
        glyph.codepoint = decodeUtf8(p, end, &length);
        const GlyphInfo& info = face->glyph(glyph.codepoint);
        if (!placed.empty())
            pen += face->kerning(placed.back().index, info.index) * scale + spacing;
        glyph.index = info.index;
        glyph.byteStart = std::size_t(p - begin);
        glyph.byteEnd = glyph.byteStart + length;
        glyph.x = pen;
        glyph.advance = info.advance * scale;
        glyph.inkLeft = pen + info.bearingX * scale;
        glyph.inkRight = glyph.inkLeft + info.width * scale;
        pen += glyph.advance;
        placed.push_back(glyph);
        p += length;
    }
    return placed;
}

/** The extent of placed glyphs [first, last), measured from the pen at the first. */
Extent extentOf(const std::vector<Placed>& placed, std::size_t first, std::size_t last) {
    Extent extent;
    if (first >= last)
        return extent;
    float origin = placed[first].x;
    extent.width = placed[last - 1].x + placed[last - 1].advance - origin;
    extent.minX = placed[first].inkLeft - origin;
    extent.maxX = placed[first].inkRight - origin;
    for (std::size_t i = first; i < last; ++i) {
        extent.minX = std::min(extent.minX, placed[i].inkLeft - origin);
        extent.maxX = std::max(extent.maxX, placed[i].inkRight - origin);
    }
    return extent;
}

float baselineWith(const Style& style, const VerticalMetrics& metrics, float y) {
    if (style.align & NVG_ALIGN_TOP)
        return y + metrics.ascender;
    if (style.align & NVG_ALIGN_MIDDLE)
        return y + (metrics.ascender + metrics.descender) * 0.5f;
    if (style.align & NVG_ALIGN_BASELINE)
        return y;
    if (style.align & NVG_ALIGN_BOTTOM)
        return y + metrics.descender;
    return y;
}

Line lineOf(const std::vector<Placed>& placed, std::size_t first, std::size_t last,
            std::size_t next, std::size_t totalBytes) {
    Line line;
    line.start = first < placed.size() ? placed[first].byteStart : totalBytes;
    line.end = first < last ? placed[last - 1].byteEnd : line.start;
    line.next = next < placed.size() ? placed[next].byteStart : totalBytes;
    line.extent = extentOf(placed, first, last);
    return line;
}

} // namespace

int createFont(const std::string& name, const std::string& file) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (std::size_t i = 0; i < r.fonts.size(); ++i) {
        if (r.fonts[i].name == name && r.fonts[i].face->file == file)
            return int(i);
    }
    Face* face = nullptr;
    for (const std::unique_ptr<Face>& loaded : r.faces) {
        if (loaded->file == file)
            face = loaded.get();
    }
    if (!face) {
        if (!r.library && FT_Init_FreeType(&r.library) != 0) {
            r.library = nullptr;
            return -1;
        }
        FT_Face ftFace = nullptr;
        if (FT_New_Face(r.library, file.c_str(), 0, &ftFace) != 0)
            return -1;
        std::unique_ptr<Face> loaded(new Face);
        loaded->file = file;
        loaded->face = ftFace;
        loaded->unitsPerEm = ftFace->units_per_EM > 0 ? float(ftFace->units_per_EM) : 1000.f;
        loaded->ascender = float(ftFace->ascender);
        loaded->descender = float(ftFace->descender);
        if (loaded->height() <= 0.f) {
            loaded->ascender = loaded->unitsPerEm * 0.8f;
            loaded->descender = -loaded->unitsPerEm * 0.2f;
        }
        loaded->lineGap = std::max(0.f, float(ftFace->height) - loaded->height());
        loaded->cairo = cairo_ft_font_face_create_for_ft_face(ftFace, FT_LOAD_NO_HINTING);
        face = loaded.get();
        r.faces.push_back(std::move(loaded));
    }
    FontEntry entry;
    entry.name = name;
    entry.face = face;
    r.fonts.push_back(entry);
    return int(r.fonts.size() - 1);
}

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

Style styleOf(const DrawState& state) {
    Style style;
    style.font = state.font;
    style.size = state.fontSize;
    style.letterSpacing = state.letterSpacing;
    style.lineHeight = state.lineHeight;
    style.align = state.textAlign;
    return style;
}

bool verticalMetrics(const Style& style, VerticalMetrics* metrics) {
    *metrics = VerticalMetrics();
    if (!usableSize(style.size))
        return false;
    std::lock_guard<std::mutex> lock(registry().mutex);
    Face* face = faceOf(style.font);
    if (!face)
        return false;
    float scale = style.size / face->height();
    metrics->ascender = face->ascender * scale;
    metrics->descender = face->descender * scale;
    metrics->lineHeight = (face->height() + face->lineGap) * scale;
    return true;
}

float baselineFor(const Style& style, float y) {
    VerticalMetrics metrics;
    verticalMetrics(style, &metrics);
    return baselineWith(style, metrics, y);
}

Extent measure(const Style& style, const char* begin, const char* end) {
    std::vector<Placed> placed = place(style, begin, end);
    return extentOf(placed, 0, placed.size());
}

std::vector<Line> breakLines(const Style& style, const char* begin, const char* end, float rowWidth,
                             std::size_t maxRows) {
    std::vector<Line> lines;
    std::vector<Placed> placed = place(style, begin, end);
    std::size_t count = placed.size();
    std::size_t totalBytes = begin && end > begin ? std::size_t(end - begin) : 0;
    std::size_t i = 0;
    while (i < count && lines.size() < maxRows) {
        while (i < count && isSpace(placed[i].codepoint))
            ++i;
        if (i == count)
            break;
        std::size_t rowStart = i;
        std::size_t contentEnd = i;
        std::size_t wordEnd = count;
        for (std::size_t j = i;; ++j) {
            if (j == count) {
                lines.push_back(lineOf(placed, rowStart, contentEnd, count, totalBytes));
                i = count;
                break;
            }
            uint32_t c = placed[j].codepoint;
            if (c == '\n') {
                lines.push_back(lineOf(placed, rowStart, contentEnd, j + 1, totalBytes));
                i = j + 1;
                break;
            }
            if (isSpace(c)) {
                if (contentEnd == j)
                    wordEnd = j;
                continue;
            }
            float right = placed[j].x + placed[j].advance - placed[rowStart].x;
            if (right > rowWidth && j > rowStart) {
                std::size_t breakAt = wordEnd < count ? wordEnd : j;
                std::size_t next = breakAt;
                while (next < count && isSpace(placed[next].codepoint))
                    ++next;
                lines.push_back(lineOf(placed, rowStart, breakAt, next, totalBytes));
                i = next;
                break;
            }
            contentEnd = j + 1;
        }
    }
    return lines;
}

std::vector<TextRow> layoutText(const Style& style, float x, float y, const char* begin,
                                const char* end) {
    std::vector<TextRow> rows;
    if (!begin || end <= begin || !isValidFont(style.font) || !usableSize(style.size))
        return rows;
    TextRow row;
    row.text.assign(begin, end);
    row.width = measure(style, begin, end).width;
    row.x = x;
    if (style.align & NVG_ALIGN_LEFT)
        row.x = x;
    else if (style.align & NVG_ALIGN_RIGHT)
        row.x = x - row.width;
    else if (style.align & NVG_ALIGN_CENTER)
        row.x = x - row.width * 0.5f;
    row.y = baselineFor(style, y);
    rows.push_back(std::move(row));
    return rows;
}

std::vector<TextRow> layoutTextBox(const Style& style, float x, float y, float rowWidth,
                                   const char* begin, const char* end) {
    std::vector<TextRow> rows;
    int horizontal = style.align & (NVG_ALIGN_LEFT | NVG_ALIGN_CENTER | NVG_ALIGN_RIGHT);
    VerticalMetrics metrics;
    if (horizontal == 0 || !verticalMetrics(style, &metrics))
        return rows;
    float lineStep = metrics.lineHeight * style.lineHeight;
    std::vector<Line> lines = breakLines(style, begin, end, rowWidth, SIZE_MAX);
    rows.reserve(lines.size());
    for (const Line& line : lines) {
        TextRow row;
        row.text.assign(begin + line.start, begin + line.end);
        row.width = line.extent.width;
        if (horizontal & NVG_ALIGN_LEFT)
            row.x = x;
        else if (horizontal & NVG_ALIGN_CENTER)
            row.x = x + rowWidth * 0.5f - row.width * 0.5f;
        else
            row.x = x + rowWidth - row.width;
        row.y = baselineWith(style, metrics, y);
        rows.push_back(std::move(row));
        y += lineStep;
    }
    return rows;
}

std::vector<cairo_glyph_t> glyphRun(const Style& style, const std::string& row) {
    std::vector<Placed> placed = place(style, row.data(), row.data() + row.size());
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(placed.size());
    for (const Placed& p : placed) {
        if (p.codepoint < 0x20)
            continue;
        cairo_glyph_t glyph;
        glyph.index = p.index;
        glyph.x = p.x;
        glyph.y = 0.0;
        glyphs.push_back(glyph);
    }
    return glyphs;
}

cairo_font_face_t* cairoFace(const Style& style, double* emSize) {
    if (!usableSize(style.size))
        return nullptr;
    std::lock_guard<std::mutex> lock(registry().mutex);
    Face* face = faceOf(style.font);
    if (!face)
        return nullptr;
    *emSize = double(style.size) * face->unitsPerEm / face->height();
    return face->cairo;
}

std::mutex& faceMutex() {
    return registry().mutex;
}

} // namespace text
} // namespace standin
