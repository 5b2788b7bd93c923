// The value syntaxes of SVG attributes: numbers, lengths, colours, transforms. Everything reads a
// string view and never looks at the C locale.
#pragma once

#include <array>
#include <string_view>

namespace svgread {

// An affine map x' = a x + c y + e, y' = b x + d y + f, stored as {a, b, c, d, e, f}.
using Xform = std::array<float, 6>;

constexpr Xform kIdentity{1, 0, 0, 1, 0, 0};

// outer applied after inner: (outer * inner)(p) = outer(inner(p)).
Xform multiply(const Xform& outer, const Xform& inner);
// False when the map cannot be inverted.
bool invert(const Xform& m, Xform& out);
void apply(const Xform& m, float x, float y, float& outX, float& outY);
// How much the map scales lengths on average: used for stroke widths.
float averageScale(const Xform& m);

// Moves `pos` over spaces and at most one comma.
void skipSeparators(std::string_view text, size_t& pos);
// Reads one number of the SVG grammar at `pos` ([+-] digits [. digits] [e [+-] digits]; no inf,
// no nan, no hex). False, with `pos` untouched, when there is none. Numbers outside the float
// range read as 0.
bool readNumber(std::string_view text, size_t& pos, float& value);

std::string_view trim(std::string_view text);

enum class Unit { User, Px, Pt, Pc, Mm, Cm, In, Em, Ex, Percent };

struct Length {
    float value = 0;
    Unit unit = Unit::User;
};

// A whole attribute value such as "10.5mm". False when it is not one length.
bool parseLength(std::string_view text, Length& length);
// A unit name alone ("mm"); anything unknown is Px.
Unit parseUnit(std::string_view text);

struct LengthContext {
    float dpi = 96;
    float fontSize = 16;
    float percentBase = 0; // what 100% is, in user units
};

// A length in user units (pixels).
float toPixels(const Length& length, const LengthContext& context);

struct Colour {
    unsigned int rgb = 0; // red in the lowest byte
    float alpha = 1;
};

// #rgb, #rrggbb, rgb(...), rgba(...), names. False when the text is none of them.
bool parseColour(std::string_view text, Colour& colour);

// A transform list: matrix, translate, scale, rotate, skewX, skewY, in any number. False when the
// text is not one; an empty list is the identity.
bool parseTransform(std::string_view text, Xform& out);

} // namespace svgread
