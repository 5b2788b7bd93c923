/*
 * Parses the text of SVG attributes into numbers, lengths, colours and affine maps, and does the
 * arithmetic on those maps. The list parsers rest on two cursor functions, skipSeparators and
 * readNumber, which move a shared position through a string view from one argument to the next.
 * parseLength only records a number with its unit; toPixels turns the pair into pixels later, when
 * the resolution, font size and percentage base are known. Bad text is reported by returning
 * false, and no state is kept between calls.
 */
#include "SvgValues.hpp"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace svgread {

namespace {

constexpr float kPi = 3.14159265358979f;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// A fixed set of bytes, so the answer does not depend on the C locale as that of std::isspace
// does.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Folds ASCII letters only; other bytes, such as those of a UTF-8 sequence, pass through
// unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The sizes are compared first, which lets the loop index both views with one counter.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Gives -1 for a character that is no hex digit, which parseHexColour takes as failure.
int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Expects components of 0..255, since a larger one would spill into its neighbour. Orange (255,
// 165, 0) packs to 0x00A5FF.
unsigned int packRgb(unsigned int r, unsigned int g, unsigned int b) {
    return r | (g << 8) | (b << 16);
}

struct NamedColour {
    const char* name;
    unsigned int r, g, b;
};

// The sixteen basic colours of CSS and those panel artists reach for most often.
const NamedColour kNamedColours[] = {
    {"black", 0, 0, 0},           {"silver", 192, 192, 192},    {"gray", 128, 128, 128},
    {"grey", 128, 128, 128},      {"white", 255, 255, 255},     {"maroon", 128, 0, 0},
    {"red", 255, 0, 0},           {"purple", 128, 0, 128},      {"fuchsia", 255, 0, 255},
    {"magenta", 255, 0, 255},     {"green", 0, 128, 0},         {"lime", 0, 255, 0},
    {"olive", 128, 128, 0},       {"yellow", 255, 255, 0},      {"navy", 0, 0, 128},
    {"blue", 0, 0, 255},          {"teal", 0, 128, 128},        {"aqua", 0, 255, 255},
    {"cyan", 0, 255, 255},        {"orange", 255, 165, 0},      {"brown", 165, 42, 42},
    {"pink", 255, 192, 203},      {"gold", 255, 215, 0},        {"violet", 238, 130, 238},
    {"indigo", 75, 0, 130},       {"darkgray", 169, 169, 169},  {"darkgrey", 169, 169, 169},
    {"lightgray", 211, 211, 211}, {"lightgrey", 211, 211, 211}, {"dimgray", 105, 105, 105},
    {"dimgrey", 105, 105, 105},   {"darkred", 139, 0, 0},       {"darkgreen", 0, 100, 0},
    {"darkblue", 0, 0, 139},      {"lightblue", 173, 216, 230}, {"steelblue", 70, 130, 180},
    {"skyblue", 135, 206, 235},   {"beige", 245, 245, 220},     {"tan", 210, 180, 140},
    {"salmon", 250, 128, 114},    {"crimson", 220, 20, 60},     {"coral", 255, 127, 80},
    {"khaki", 240, 230, 140},     {"turquoise", 64, 224, 208},  {"whitesmoke", 245, 245, 245},
};

// Takes the digits after the '#'. The colour is written only once each digit has been checked, so
// a failure leaves it as it was.
bool parseHexColour(std::string_view digits, Colour& colour) {
    int v[6];
    // Has to come before the loop, because v has room for six digits.
    if (digits.size() != 3 && digits.size() != 6)
        return false;
    for (size_t i = 0; i < digits.size(); ++i)
        if ((v[i] = hexValue(digits[i])) < 0)
            return false;
    // A short digit stands for itself twice, and 17 d is 16 d + d: f80 gives 255, 136, 0, just as
    // ff8800 does.
    if (digits.size() == 3)
        colour.rgb = packRgb(v[0] * 17, v[1] * 17, v[2] * 17);
    else
        colour.rgb = packRgb(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
    colour.alpha = 1;
    return true;
}

// Components out of range are pinned rather than refused: rgb(300, -5, 0) reads as 255, 0, 0.
float clampUnit(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// rgb(r, g, b) and rgba(r, g, b, a): each colour component a number 0..255 or a percentage.
bool parseFunctionalColour(std::string_view args, bool withAlpha, Colour& colour) {
    // Alpha starts at 1, so rgb(), which reads only three components, comes out opaque.
    float component[4] = {0, 0, 0, 1};
    size_t count = withAlpha ? 4 : 3;
    size_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        skipSeparators(args, pos);
        if (!readNumber(args, pos, component[i]))
            return false;
        // The sign must follow its number directly. In "50 %" the space ends the number, and the
        // stray '%' then makes the parse fail.
        bool percent = pos < args.size() && args[pos] == '%';
        if (percent)
            ++pos;
        // Colour components come down to 0..1 from either form: 51 and 20% both give 0.2. A plain
        // alpha is a fraction already, so it is not divided.
        if (i < 3)
            component[i] = clampUnit(percent ? component[i] / 100 : component[i] / 255);
        else
            component[i] = clampUnit(percent ? component[i] / 100 : component[i]);
    }
    skipSeparators(args, pos);
    // Text left over after the last component, such as a fourth value in rgb(), is an error.
    if (pos != args.size())
        return false;
    // Rounds to the nearest step: 50% is 0.5 * 255 = 127.5, which becomes 128.
    auto byte = [](float unit) { return (unsigned int)std::lround(unit * 255); };
    colour.rgb = packRgb(byte(component[0]), byte(component[1]), byte(component[2]));
    colour.alpha = component[3];
    return true;
}

// The arguments of one transform function inside its parentheses, at most `max` of them.
bool readArguments(std::string_view text, size_t& pos, float* args, int max, int& count) {
    count = 0;
    while (true) {
        skipSeparators(text, pos);
        // Tested before the limit, so a list of exactly max arguments can still close. On success
        // pos is just past the parenthesis.
        if (pos < text.size() && text[pos] == ')') {
            ++pos;
            return true;
        }
        // One argument too many fails here instead of running past args. A list that is never
        // closed fails too, as readNumber finds nothing at the end of the text.
        if (count == max || !readNumber(text, pos, args[count]))
            return false;
        ++count;
    }
}

Xform translation(float x, float y) {
    return {1, 0, 0, 1, x, y};
}

// A positive angle turns the x axis towards the y axis: 90 degrees take (1, 0) to (0, 1).
Xform rotation(float degrees) {
    float a = degrees * kPi / 180;
    float c = std::cos(a), s = std::sin(a);
    return {c, s, -s, c, 0, 0};
}

} // namespace

// The first four entries are the product of the 2x2 parts, and the last two are the inner offset
// sent through the outer map plus the outer offset. Scaling by 2 after moving by (10, 0) gives an
// offset of 20; the other order gives 10.
Xform multiply(const Xform& o, const Xform& i) {
    return {o[0] * i[0] + o[2] * i[1],        o[1] * i[0] + o[3] * i[1],
            o[0] * i[2] + o[2] * i[3],        o[1] * i[2] + o[3] * i[3],
            o[0] * i[4] + o[2] * i[5] + o[4], o[1] * i[4] + o[3] * i[5] + o[5]};
}

// m and out must be different objects, because later entries read m after the first entries of out
// are written. out is left alone on failure.
bool invert(const Xform& m, Xform& out) {
    // Worked out in double, since the two products may nearly cancel and leave few good digits in
    // a float.
    double det = double(m[0]) * m[3] - double(m[2]) * m[1];
    // The comparison is negated so that a NaN determinant also counts as not invertible.
    if (!(std::fabs(det) > 1e-30) || !std::isfinite(det))
        return false;
    double inv = 1.0 / det;
    out[0] = float(m[3] * inv);
    out[1] = float(-m[1] * inv);
    out[2] = float(-m[2] * inv);
    out[3] = float(m[0] * inv);
    // The offset is sent through the inverted 2x2 part and negated: for a scale of 2 with offset
    // (10, 0) this is (0 - 2 * 10) / 4 = -5.
    out[4] = float((double(m[2]) * m[5] - double(m[3]) * m[4]) * inv);
    out[5] = float((double(m[1]) * m[4] - double(m[0]) * m[5]) * inv);
    return true;
}

// x and y are copies, so outX and outY may be the caller's own x and y.
void apply(const Xform& m, float x, float y, float& outX, float& outY) {
    outX = m[0] * x + m[2] * y + m[4];
    outY = m[1] * x + m[3] * y + m[5];
}

// Averages the lengths that the two unit vectors have after mapping: a scale of (2, 4) gives 3,
// and a pure rotation gives 1.
float averageScale(const Xform& m) {
    float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    float sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
    return (sx + sy) * 0.5f;
}

// Spaces may stand on both sides of the comma. A second comma is left in place, so "1,,2" fails at
// the next readNumber.
void skipSeparators(std::string_view text, size_t& pos) {
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    if (pos < text.size() && text[pos] == ',')
        ++pos;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
}

// Finds the end of the number by hand, then gives just that span to from_chars, which would
// otherwise also accept inf and nan. A number stops where the grammar does, so "10-5" reads as 10
// and then -5, and "1.5.5" as 1.5 and then .5.
bool readNumber(std::string_view text, size_t& pos, float& value) {
    size_t n = text.size();
    size_t i = pos;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t intStart = i;
    while (i < n && isDigit(text[i]))
        ++i;
    bool intDigits = i > intStart;
    bool fracDigits = false;
    if (i < n && text[i] == '.') {
        // The point belongs to the number when there are digits on at least one side: "5." and
        // ".5" are numbers, "." is not.
        size_t f = i + 1;
        while (f < n && isDigit(text[f]))
            ++f;
        fracDigits = f > i + 1;
        if (intDigits || fracDigits)
            i = f;
    }
    if (!intDigits && !fracDigits)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is taken only if it has digits. Otherwise i stays before the letter, so
        // "2em" reads as 2 and leaves the unit "em".
        size_t e = i + 1;
        if (e < n && (text[e] == '+' || text[e] == '-'))
            ++e;
        size_t expStart = e;
        while (e < n && isDigit(text[e]))
            ++e;
        if (e > expStart)
            i = e;
    }
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    const char* first = text.data() + pos;
    if (*first == '+')
        ++first;
    double d = 0;
    std::from_chars_result result = std::from_chars(first, text.data() + i, d);
    // The second test catches values that fit a double but not a float, such as 1e39. The number
    // is still consumed, so a list goes on with its next argument.
    if (result.ec != std::errc() || !(std::fabs(d) <= FLT_MAX))
        d = 0;
    value = float(d);
    pos = i;
    return true;
}

// The result points into the caller's text, which has to outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Names are matched with their case, unlike those of colours.
Unit parseUnit(std::string_view text) {
    struct Name {
        const char* name;
        Unit unit;
    };
    static const Name kUnits[] = {{"px", Unit::Px}, {"pt", Unit::Pt}, {"pc", Unit::Pc},
                                  {"mm", Unit::Mm}, {"cm", Unit::Cm}, {"in", Unit::In},
                                  {"em", Unit::Em}, {"ex", Unit::Ex}, {"%", Unit::Percent}};
    for (const Name& u : kUnits)
        if (text == u.name)
            return u.unit;
    return Unit::Px;
}

// Without a number the length is untouched; with an unknown unit its value and unit have already
// been written when this returns false.
bool parseLength(std::string_view text, Length& length) {
    text = trim(text);
    size_t pos = 0;
    if (!readNumber(text, pos, length.value))
        return false;
    std::string_view unit = text.substr(pos);
    if (unit.empty()) {
        length.unit = Unit::User;
        return true;
    }
    length.unit = parseUnit(unit);
    // parseUnit answers Px for "px" and for unknown names alike, so the text itself tells "10px"
    // from "10foo". A space before the unit fails as well.
    return length.unit != Unit::Px || unit == "px";
}

float toPixels(const Length& length, const LengthContext& context) {
    float v = length.value;
    switch (length.unit) {
    case Unit::User:
    case Unit::Px:
        return v;
    // An inch is 72 points, 6 picas or 25.4 mm, and dpi is pixels per inch: 18pt at 96 dpi is 18 /
    // 72 * 96 = 24.
    case Unit::Pt:
        return v / 72 * context.dpi;
    case Unit::Pc:
        return v / 6 * context.dpi;
    case Unit::Mm:
        return v / 25.4f * context.dpi;
    case Unit::Cm:
        return v / 2.54f * context.dpi;
    case Unit::In:
        return v * context.dpi;
    case Unit::Em:
        return v * context.fontSize;
    // No font is consulted here; an ex is a fixed share of the font size.
    case Unit::Ex:
        return v * context.fontSize * 0.52f;
    case Unit::Percent:
        return v / 100 * context.percentBase;
    }
    return v;
}

// Looks at the '#' form first, then the function form, then the names. A failure on any of these
// paths leaves the colour unchanged.
bool parseColour(std::string_view text, Colour& colour) {
    text = trim(text);
    if (text.empty())
        return false;
    if (text[0] == '#')
        return parseHexColour(text.substr(1), colour);
    size_t open = text.find('(');
    // A parenthesis commits the text to the function form, so it does not go on to the names.
    if (open != std::string_view::npos) {
        if (text.back() != ')')
            return false;
        std::string_view name = trim(text.substr(0, open));
        // The last character is a ')' behind the '(', so the length cannot drop below zero.
        // "rgb(0,0,0)" has 10 characters with the '(' at 3, which leaves the 5 of "0,0,0".
        std::string_view args = text.substr(open + 1, text.size() - open - 2);
        if (equalsIgnoringCase(name, "rgb"))
            return parseFunctionalColour(args, false, colour);
        if (equalsIgnoringCase(name, "rgba"))
            return parseFunctionalColour(args, true, colour);
        return false;
    }
    if (equalsIgnoringCase(text, "transparent")) {
        colour.rgb = 0;
        colour.alpha = 0;
        return true;
    }
    for (const NamedColour& named : kNamedColours) {
        if (equalsIgnoringCase(text, named.name)) {
            colour.rgb = packRgb(named.r, named.g, named.b);
            colour.alpha = 1;
            return true;
        }
    }
    return false;
}

// Collects into a local result, so out is untouched when a later function in the list turns out to
// be bad.
bool parseTransform(std::string_view text, Xform& out) {
    Xform result = kIdentity;
    size_t pos = 0;
    while (true) {
        skipSeparators(text, pos);
        if (pos == text.size())
            break;
        size_t nameStart = pos;
        while (pos < text.size() &&
               ((text[pos] >= 'a' && text[pos] <= 'z') || (text[pos] >= 'A' && text[pos] <= 'Z')))
            ++pos;
        std::string_view name = text.substr(nameStart, pos - nameStart);
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
        // The end of the text is tested before text[pos] is read.
        if (name.empty() || pos == text.size() || text[pos] != '(')
            return false;
        ++pos;
        float a[6];
        int n = 0;
        if (!readArguments(text, pos, a, 6, n))
            return false;
        Xform t;
        if (name == "matrix" && n == 6) {
            t = {a[0], a[1], a[2], a[3], a[4], a[5]};
        } else if (name == "translate" && (n == 1 || n == 2)) {
            t = translation(a[0], n == 2 ? a[1] : 0);
        } else if (name == "scale" && (n == 1 || n == 2)) {
            // A missing second factor repeats the first, whereas a missing second offset of
            // translate is 0.
            t = {a[0], 0, 0, n == 2 ? a[1] : a[0], 0, 0};
        } else if (name == "rotate" && n == 1) {
            t = rotation(a[0]);
        } else if (name == "rotate" && n == 3) {
            // The innermost map acts first: the centre goes to the origin, the turn is made, and
            // the centre goes back. rotate(90, 10, 0) takes (11, 0) to (1, 0), then (0, 1), then
            // (10, 1).
            t = multiply(translation(a[1], a[2]),
                         multiply(rotation(a[0]), translation(-a[1], -a[2])));
        } else if (name == "skewX" && n == 1) {
            // x moves in proportion to y: skewX(45) takes (0, 10) to (10, 10).
            t = {1, 0, std::tan(a[0] * kPi / 180), 1, 0, 0};
        } else if (name == "skewY" && n == 1) {
            t = {1, std::tan(a[0] * kPi / 180), 0, 1, 0, 0};
        } else {
            return false;
        }
        // Each function goes on the inner side, so the last one listed acts on a point first:
        // "translate(10) scale(2)" takes x = 1 to 2 and then to 12.
        result = multiply(result, t);
    }
    out = result;
    return true;
}

} // namespace svgread
