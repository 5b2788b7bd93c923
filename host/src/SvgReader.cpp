// nsvgParse and nsvgParseFromFile: expat hands over elements, each element's attributes (the style
// attribute included) go through one attribute parser onto a stack of inherited attributes, and
// the shape builders turn geometry into cubic outlines. Sizes are fixed once the whole document is
// read: the viewBox maps onto width and height, then everything is scaled to the asked units.
// What Rack's own reader (NanoSVG) makes of a file is the measure, down to the order of outlines
// and the rounding of alpha, except where it misreads SVG (tests/SvgDifferentialTest.cpp lists
// those places).
#include <nanosvg.h>

#include "SvgPath.hpp"
#include "SvgValues.hpp"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace svgread {

namespace {

// Beyond this depth elements are ignored; far beyond it reading stops, so that expat's own element
// stack stays small.
constexpr int kMaxDepth = 256;
constexpr int kRefuseDepth = 8192;
// 64 << 20 is 67108864 bytes, or 64 MiB. It fits an int, which matters because feed casts the size
// it passes to expat.
constexpr size_t kMaxInputBytes = size_t(64) << 20;
// Handed to the Reader's PointBudget. Once that budget is spent, buildShape returns at its first
// test and the rest of the document adds no outlines.
constexpr size_t kMaxPoints = 4000000;
// addShape checks this and, when it is reached, marks the point budget exhausted, so later
// elements stop before any geometry is built.
constexpr size_t kMaxShapes = 200000;
// Gradient stops, counted over the definitions and over every paint that copies them.
constexpr size_t kMaxStops = 1000000;
// Gradients may refer to each other in a ring; following such a ring ends after this many steps.
constexpr int kMaxHrefHops = 32;
constexpr float kKappa = 0.5522847493f;

// CurrentColour takes the colour property of the element that is drawn, whatever sets it.
enum class PaintKind { None, Colour, CurrentColour, Gradient };

// colour counts only when kind is Colour, and gradientId only when kind is Gradient; readPaint
// leaves the other field as it was.
struct PaintSpec {
    PaintKind kind = PaintKind::None;
    Colour colour;
    std::string gradientId;
};

// The state an element is drawn with. startElement copies the parent's set, lets the element's
// attributes change the copy, and stores it in the element's Frame for its children to copy in
// turn.
struct Attributes {
    Xform xform = kIdentity;
    // Fill starts as a plain colour and stroke as None, so a shape that sets neither is filled and
    // has no outline.
    PaintSpec fill{PaintKind::Colour, Colour(), std::string()};
    PaintSpec stroke;
    float opacity = 1;    // the product down the tree
    float ownOpacity = 1; // this element's own, folded into opacity once its attributes are read
    float fillOpacity = 1;
    float strokeOpacity = 1;
    float strokeWidth = 1;
    std::vector<float> dashes; // empty for a solid line
    float dashOffset = 0;
    float miterLimit = 4;
    char lineJoin = NSVG_JOIN_MITER;
    char lineCap = NSVG_CAP_BUTT;
    char fillRule = NSVG_FILLRULE_NONZERO;
    float fontSize = 16;
    Colour currentColour;
    // Set by display="none" and not cleared by any other display value, so the copy carries it
    // down to all descendants. hidden, by contrast, can be switched off again by a child.
    bool displayNone = false;
    bool hidden = false;
    std::string id;
    // Not inherited: reset for every element.
    Colour stopColour;
    float stopOpacity = 1;
};

// Views into expat's strings, which last only as long as the start handler's call. Whatever must
// outlive it, such as ids and hrefs, is copied into a std::string.
struct Attr {
    std::string_view name;
    std::string_view value;
};
using AttrList = std::vector<Attr>;

// The result points into atts, so the list must stay unchanged while it is used. Null means the
// attribute is absent, which callers keep apart from an empty value.
const std::string_view* find(const AttrList& atts, std::string_view name) {
    for (const Attr& a : atts)
        if (a.name == name)
            return &a.value;
    return nullptr;
}

// A stop's alpha stays a fraction until a paint's opacity joins it, so that it is cut to a byte
// once.
struct Stop {
    unsigned int rgb;
    float alpha;
    float offset;
};

// A gradient as written, with "not given" kept distinct from any real value, since makeGradient
// fills just the gaps from the gradient that href names.
struct GradientDef {
    bool radial = false;
    std::string href;
    std::map<std::string, Length> lengths; // x1, y1, x2, y2, cx, cy, r, fx, fy as given
    int userSpace = -1;                    // -1 not given
    bool hasTransform = false;
    Xform transform = kIdentity;
    int spread = -1;
    std::vector<Stop> stops;
};

// A paint that names a gradient: resolved once the whole document, forward references included,
// is known.
struct PendingPaint {
    // An index into Reader::shapes rather than a pointer. It stays right because shapes are
    // appended there and none is removed until finish has resolved the paints.
    size_t shape;
    bool stroke;
    std::string id;
    float opacity;
    Xform xform;
    // Min x, min y, max x, max y of the shape before its transform; a gradient in bounding-box
    // units is laid out on this box.
    float localBounds[4];
};

// Frees a shape with its paths and gradients. It also works on a half-built shape, because calloc
// leaves missing lists and points null and both paints at type none.
void freeShape(NSVGshape* shape) {
    NSVGpath* path = shape->paths;
    while (path) {
        // Read before the node is freed, since the link lives inside it.
        NSVGpath* next = path->next;
        std::free(path->pts);
        std::free(path);
        path = next;
    }
    // The colour and the gradient pointer share storage in NSVGpaint, so the type has to be
    // checked first; freeing a plain colour would free a number taken for an address.
    if (shape->fill.type == NSVG_PAINT_LINEAR_GRADIENT ||
        shape->fill.type == NSVG_PAINT_RADIAL_GRADIENT)
        std::free(shape->fill.gradient);
    if (shape->stroke.type == NSVG_PAINT_LINEAR_GRADIENT ||
        shape->stroke.type == NSVG_PAINT_RADIAL_GRADIENT)
        std::free(shape->stroke.gradient);
    std::free(shape);
}

// Lets addShape throw halfway through without losing what it has allocated.
struct ShapeDeleter {
    void operator()(NSVGshape* shape) const { freeShape(shape); }
};
using ShapePtr = std::unique_ptr<NSVGshape, ShapeDeleter>;

// Alpha is cut, not rounded, to a byte: Rack's reader does so, and a colour that a plug-in
// compares must be the same number in both hosts.
unsigned int withAlpha(unsigned int rgb, float alpha) {
    // Limited to 0..1 first, so the product below stays within one byte.
    alpha = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha);
    // The mask clears the top byte before alpha goes there. An alpha of 0.5 gives 127.5, cut to
    // 127.
    return (rgb & 0xffffffu) | (unsigned int)(alpha * 255) << 24;
}

// b holds min x, min y, max x, max y and must already contain a real box or infinities; a zeroed
// box would pull the result towards the origin.
void growBounds(float* b, float x, float y) {
    b[0] = std::min(b[0], x);
    b[1] = std::min(b[1], y);
    b[2] = std::max(b[2], x);
    b[3] = std::max(b[3], y);
}

// The extremes of one coordinate of a cubic, at the roots of its derivative.
void cubicExtremes(float p0, float p1, float p2, float p3, float& lo, float& hi) {
    // The end points always belong to the curve, whatever the derivative says.
    lo = std::min(lo, std::min(p0, p3));
    hi = std::max(hi, std::max(p0, p3));
    // The derivative divided by 3 is a*t*t + b*t + c. For the values 0, 1, 1, 0 this gives a = 0,
    // b = -2, c = 1, so t = 0.5 and the extreme is 0.375 + 0.375 = 0.75, less than the control
    // points' 1.
    double a = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
    double b = 2.0 * (p0 - 2.0 * p1 + p2);
    double c = p1 - double(p0);
    double roots[2];
    int n = 0;
    // With almost no square term the quadratic formula would divide by nearly zero, so the
    // equation is solved as a linear one. If b vanishes too, the ends are the extremes.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12)
            roots[n++] = -c / b;
    } else {
        double disc = b * b - 4 * a * c;
        // A negative discriminant means the coordinate never turns back, and the ends suffice.
        if (disc >= 0) {
            double s = std::sqrt(disc);
            roots[n++] = (-b + s) / (2 * a);
            roots[n++] = (-b - s) / (2 * a);
        }
    }
    for (int i = 0; i < n; ++i) {
        double t = roots[i];
        // Roots outside the open interval lie on the curve's continuation; those at 0 and 1 are
        // the end points already counted.
        if (t > 0 && t < 1) {
            double u = 1 - t;
            float v =
                float(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
}

// Needs at least one point, as the first is read without a check. npts counts points, not floats.
void outlineBounds(const float* pts, int npts, float* b) {
    b[0] = b[2] = pts[0];
    b[1] = b[3] = pts[1];
    // Segments share their joints: with 7 points i is 1 and then 4, and each cubic begins at point
    // i - 1. Fewer than three points left over at the end are not read.
    for (int i = 1; i + 2 < npts; i += 3) {
        const float* p = pts + (i - 1) * 2;
        cubicExtremes(p[0], p[2], p[4], p[6], b[0], b[2]);
        cubicExtremes(p[1], p[3], p[5], p[7], b[1], b[3]);
    }
}

// True for n = 0, so a shape without dashes passes.
bool allFinite(const float* values, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// Collects the document while expat reads it. startElement and endElement must come in matched
// pairs in document order, then finish once. Outlines are stored in root user space with gradients
// by name, because the final scale and later gradient definitions are not known until the end.
class Reader {
public:
    Reader(const char* units, float dpi) : budget{kMaxPoints} {
        // No unit name means pixels.
        outputUnit = units ? parseUnit(units) : Unit::Px;
        // These units relate to something else, a length or a font size, so they cannot measure
        // the finished picture; pixels stand in.
        if (outputUnit == Unit::Percent || outputUnit == Unit::Em || outputUnit == Unit::Ex)
            outputUnit = Unit::Px;
        // The written order sends zero, negative, infinite and NaN values alike to 96.
        context.dpi = dpi > 0 && std::isfinite(dpi) ? dpi : 96;
    }

    // rawAtts alternates names and values and ends with a null name.
    void startElement(std::string_view name, const XML_Char** rawAtts);
    void endElement();
    // Turns true only when nesting passes kRefuseDepth; Session checks it after each handler and
    // stops expat.
    bool failed() const { return failure; }
    // The caller owns the image and frees it with nsvgDelete. The shapes move into it, so a second
    // call would find none.
    NSVGimage* finish();

private:
    // Other covers the drawn shapes and a stop inside an open gradient. PassThrough elements also
    // get a frame, so that each end tag within kMaxDepth has one to pop.
    enum class Kind { Group, Defs, Gradient, Other, PassThrough };

    struct Frame {
        Kind kind;
        Attributes attributes;
    };

    void readSvgSize(const AttrList& atts);
    void readAttributes(Attributes& a, const AttrList& atts);
    void applyAttribute(Attributes& a, std::string_view name, std::string_view value);
    void applyStyle(Attributes& a, std::string_view style);
    void readDashes(Attributes& a, std::string_view value);
    // False means the value did not read, and paint is then untouched, which leaves the inherited
    // paint in force.
    bool readPaint(std::string_view value, PaintSpec& paint);

    float length(const AttrList& atts, std::string_view name, char axis, float fallback);
    float percentBase(char axis) const;

    void buildShape(std::string_view name, const AttrList& atts, const Attributes& a);
    void addShape(const Attributes& a, std::vector<Subpath> subpaths);
    GradientDef readGradient(bool radial, const AttrList& atts);
    void addStop(const AttrList& atts, const Attributes& a);

    void resolvePaint(const PendingPaint& pending, const Xform& viewport);
    bool makeGradient(const PendingPaint& pending, const Xform& viewport, NSVGpaint& paint);

    Unit outputUnit;
    LengthContext context;
    PointBudget budget;
    size_t stopsLeft = kMaxStops;
    bool failure = false;

    // Counts all open elements, including those too deep to read, so it can exceed frames.size().
    int depth = 0;
    // A count rather than a flag: with one defs inside another, leaving the inner one must not
    // make the outer one's shapes drawable.
    int defsDepth = 0;
    std::vector<Frame> frames;
    // The gradient that stops are added to, null outside one. It points into the gradients map,
    // whose entries do not move when others are inserted.
    GradientDef* gradient = nullptr;

    bool rootSeen = false;
    bool notSvg = false; // the root is some other element: nothing in the document is read
    float width = 0, height = 0; // of the root, in pixels; 0 when not given
    // Set only when four numbers were read and both sizes are positive, so code that tests it may
    // divide by viewBox[2] and viewBox[3].
    bool hasViewBox = false;
    float viewBox[4] = {0, 0, 0, 0};
    char alignX = 1, alignY = 1; // 0 min, 1 mid, 2 max
    bool slice = false, stretch = false;

    // In document order, which is the painting order; finish links them up in the same order.
    std::vector<ShapePtr> shapes;
    std::vector<PendingPaint> pending;
    std::map<std::string, GradientDef> gradients;
};

// Percentages refer to the viewBox when there is one, because coordinates are then in its units,
// and otherwise to the root's size.
float Reader::percentBase(char axis) const {
    float w = hasViewBox ? viewBox[2] : width;
    float h = hasViewBox ? viewBox[3] : height;
    if (axis == 'x')
        return w;
    if (axis == 'y')
        return h;
    // Lengths with no direction, such as r or a stroke width, use the diagonal over the square
    // root of 2. A 100 by 100 box gives 100, and 30 by 40 gives 50 / 1.414, about 35.4.
    return std::sqrt(w * w + h * h) / std::sqrt(2.0f);
}

// An attribute that does not parse counts as absent and yields fallback too. axis is 'x', 'y' or
// anything else for the diagonal.
float Reader::length(const AttrList& atts, std::string_view name, char axis, float fallback) {
    const std::string_view* value = find(atts, name);
    Length l;
    if (!value || !parseLength(*value, l))
        return fallback;
    // A copy, so one attribute's percentage base does not linger in the shared context.
    LengthContext c = context;
    c.percentBase = percentBase(axis);
    return toPixels(l, c);
}

// Run for the root before any other length is read, since percentBase depends on what is stored
// here.
void Reader::readSvgSize(const AttrList& atts) {
    // A percentage here has nothing to be a percentage of: the size then comes from the viewBox.
    auto size = [&](std::string_view name) {
        const std::string_view* value = find(atts, name);
        Length l;
        if (!value || !parseLength(*value, l) || l.unit == Unit::Percent)
            return 0.0f;
        float px = toPixels(l, context);
        // Zero stands for "not given" throughout, so negative sizes and NaN become zero as well.
        return px > 0 ? px : 0.0f;
    };
    width = size("width");
    height = size("height");
    if (const std::string_view* value = find(atts, "viewBox")) {
        float v[4];
        size_t pos = 0;
        int n = 0;
        for (; n < 4; ++n) {
            skipSeparators(*value, pos);
            if (!readNumber(*value, pos, v[n]))
                break;
        }
        // A viewBox is taken whole or not at all; "0 0 100" or a zero width leaves the default in
        // place.
        if (n == 4 && v[2] > 0 && v[3] > 0) {
            hasViewBox = true;
            std::copy(v, v + 4, viewBox);
        }
    }
    if (const std::string_view* value = find(atts, "preserveAspectRatio")) {
        std::string_view v = trim(*value);
        if (v.substr(0, 5) == "defer")
            v = trim(v.substr(5));
        // With "none" both axes scale on their own, and finish skips alignment altogether.
        stretch = v.substr(0, 4) == "none";
        // Fixed positions: in "xMidYMax" characters 1 to 3 are "Mid" and 5 to 7 are "Max", so
        // alignX is 1 and alignY is 2.
        if (v.size() >= 8 && v[0] == 'x' && v[4] == 'Y') {
            auto align = [](std::string_view word) -> char {
                // Any word other than Min or Max counts as the middle, the same as the default.
                return word == "Min" ? 0 : (word == "Max" ? 2 : 1);
            };
            alignX = align(v.substr(1, 3));
            alignY = align(v.substr(5, 3));
        }
        // Without this word the picture is fitted inside the area instead of covering it.
        slice = v.find("slice") != std::string_view::npos;
    }
}

bool Reader::readPaint(std::string_view value, PaintSpec& paint) {
    value = trim(value);
    if (value == "none") {
        paint.kind = PaintKind::None;
        return true;
    }
    if (value == "currentColor") {
        // Only the wish is stored. addShape looks the colour up, so a child that inherits this
        // paint but sets its own color is drawn in its own.
        paint.kind = PaintKind::CurrentColour;
        return true;
    }
    if (value.substr(0, 4) == "url(") {
        // What follows the bracket, such as a fallback colour, is not used.
        size_t close = value.find(')');
        if (close == std::string_view::npos)
            return false;
        std::string_view ref = trim(value.substr(4, close - 4));
        // Quotes are dropped only as a matching pair: url('#a') leaves '#a' in quotes, then #a,
        // and the name stored is a.
        if (ref.size() >= 2 && (ref.front() == '\'' || ref.front() == '"') &&
            ref.back() == ref.front())
            ref = ref.substr(1, ref.size() - 2);
        paint.kind = PaintKind::Gradient;
        paint.gradientId = std::string(ref.substr(0, 1) == "#" ? ref.substr(1) : ref);
        return true;
    }
    // Parsed into a separate variable, so that a bad colour does not spoil the inherited one.
    Colour colour;
    if (!parseColour(value, colour))
        return false;
    paint.kind = PaintKind::Colour;
    paint.colour = colour;
    return true;
}

// Shared by presentation attributes and style declarations. Names it does not know are passed
// over, and most values that do not read leave what was inherited.
void Reader::applyAttribute(Attributes& a, std::string_view name, std::string_view value) {
    value = trim(value);
    // a began as a copy of the parent's attributes, so for an inherited property doing nothing is
    // inheriting.
    if (value == "inherit")
        return;
    // Takes a value only if all of it is one number: "4" counts, "4px" leaves out as it was.
    auto number = [&](float& out) {
        float v;
        size_t pos = 0;
        if (readNumber(value, pos, v) && pos == value.size())
            out = v;
    };
    // A number or a percentage, limited to 0..1: "50%" gives 0.5 and "150%" gives 1. Trailing text
    // makes the value void.
    auto fraction = [&](float& out) {
        float v;
        size_t pos = 0;
        if (!readNumber(value, pos, v))
            return;
        if (pos < value.size() && value[pos] == '%') {
            v /= 100;
            ++pos;
        }
        if (pos == value.size())
            out = v < 0 ? 0 : (v > 1 ? 1 : v);
    };
    if (name == "fill") {
        readPaint(value, a.fill);
    } else if (name == "stroke") {
        readPaint(value, a.stroke);
    } else if (name == "opacity") {
        fraction(a.ownOpacity);
    } else if (name == "fill-opacity") {
        fraction(a.fillOpacity);
    } else if (name == "stroke-opacity") {
        fraction(a.strokeOpacity);
    } else if (name == "stroke-width") {
        Length l;
        // A negative width is refused and the inherited one stays; zero is accepted.
        if (parseLength(value, l) && l.value >= 0) {
            LengthContext c = context;
            c.fontSize = a.fontSize;
            // The blank axis selects the diagonal in percentBase, as a stroke has no direction of
            // its own.
            c.percentBase = percentBase(' ');
            a.strokeWidth = toPixels(l, c);
        }
    } else if (name == "stroke-dasharray") {
        readDashes(a, value);
    } else if (name == "stroke-dashoffset") {
        Length l;
        if (parseLength(value, l)) {
            LengthContext c = context;
            c.fontSize = a.fontSize;
            c.percentBase = percentBase(' ');
            a.dashOffset = toPixels(l, c);
        }
    } else if (name == "stroke-miterlimit") {
        // Starting from the present limit means that an unreadable value passes the test below and
        // changes nothing; a value under 1 is dropped.
        float v = a.miterLimit;
        number(v);
        if (v >= 1)
            a.miterLimit = v;
    } else if (name == "stroke-linejoin") {
        if (value == "miter")
            a.lineJoin = NSVG_JOIN_MITER;
        else if (value == "round")
            a.lineJoin = NSVG_JOIN_ROUND;
        else if (value == "bevel")
            a.lineJoin = NSVG_JOIN_BEVEL;
    } else if (name == "stroke-linecap") {
        if (value == "butt")
            a.lineCap = NSVG_CAP_BUTT;
        else if (value == "round")
            a.lineCap = NSVG_CAP_ROUND;
        else if (value == "square")
            a.lineCap = NSVG_CAP_SQUARE;
    } else if (name == "fill-rule") {
        if (value == "nonzero")
            a.fillRule = NSVG_FILLRULE_NONZERO;
        else if (value == "evenodd")
            a.fillRule = NSVG_FILLRULE_EVENODD;
    } else if (name == "display") {
        // A hidden group hides everything in it, whatever the children say.
        if (value == "none")
            a.displayNone = true;
    } else if (name == "visibility") {
        // visible undoes an inherited hidden, so a child can show itself inside a hidden group.
        if (value == "hidden" || value == "collapse")
            a.hidden = true;
        else if (value == "visible")
            a.hidden = false;
    } else if (name == "color") {
        parseColour(value, a.currentColour);
    } else if (name == "font-size") {
        Length l;
        if (parseLength(value, l) && l.value > 0 && l.unit != Unit::Percent) {
            LengthContext c = context;
            // The size so far, normally the parent's, is the base for em and must be read before
            // it is overwritten.
            c.fontSize = a.fontSize;
            a.fontSize = toPixels(l, c);
        }
    } else if (name == "stop-color") {
        if (value == "currentColor")
            a.stopColour = a.currentColour;
        else
            parseColour(value, a.stopColour);
    } else if (name == "stop-opacity") {
        fraction(a.stopOpacity);
    }
}

// A list of lengths; "none", or dashes that add up to nothing, make the line solid. A list that
// does not read leaves the dashes as they were.
void Reader::readDashes(Attributes& a, std::string_view value) {
    // An explicit "none" has to clear dashes that came down from a group.
    if (value == "none") {
        a.dashes.clear();
        return;
    }
    LengthContext c = context;
    c.fontSize = a.fontSize;
    c.percentBase = percentBase(' ');
    std::vector<float> dashes;
    float sum = 0;
    size_t pos = 0;
    while (pos < value.size()) {
        // Neighbouring separators yield empty pieces, which the test below skips: "5, 3" gives
        // "5", an empty piece and "3".
        size_t end = value.find_first_of(" \t\r\n,", pos);
        if (end == std::string_view::npos)
            end = value.size();
        if (end > pos) {
            Length l;
            // a.dashes has not been touched yet, so leaving here keeps the inherited list.
            if (!parseLength(value.substr(pos, end - pos), l))
                return;
            // Negative lengths count by their size, which also keeps the sum from cancelling to
            // zero.
            dashes.push_back(std::fabs(toPixels(l, c)));
            sum += dashes.back();
        }
        pos = end + 1;
    }
    // Written as a negation so that a NaN sum clears the list too; "0 0" ends here as a solid
    // line.
    if (!(sum > 1e-6f))
        dashes.clear();
    a.dashes = std::move(dashes);
}

// Splits "name: value; name: value" and applies the parts from left to right, so a later
// declaration of the same property wins.
void Reader::applyStyle(Attributes& a, std::string_view style) {
    size_t pos = 0;
    while (pos < style.size()) {
        size_t end = style.find(';', pos);
        // The last declaration needs no semicolon.
        if (end == std::string_view::npos)
            end = style.size();
        std::string_view declaration = style.substr(pos, end - pos);
        pos = end + 1;
        size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view value = declaration.substr(colon + 1);
        // "!important" is cut off and gives no extra rank; left in, it would make the value
        // unreadable.
        size_t important = value.find('!');
        if (important != std::string_view::npos)
            value = value.substr(0, important);
        applyAttribute(a, trim(declaration.substr(0, colon)), value);
    }
}

// Changes a, which holds the parent's values on entry, into the element's own. Calling it twice on
// the same a would apply the transform twice.
void Reader::readAttributes(Attributes& a, const AttrList& atts) {
    const std::string_view* style = nullptr;
    for (const Attr& att : atts) {
        if (att.name == "style") {
            // Held back until the loop is done, since attributes may follow it in the tag.
            style = &att.value;
        } else if (att.name == "transform") {
            Xform t;
            // The element's transform goes on the right: its points pass through it first and then
            // through those of its ancestors. One that does not parse is left out.
            if (parseTransform(att.value, t))
                a.xform = multiply(a.xform, t);
        } else if (att.name == "id") {
            a.id = std::string(att.value);
        } else {
            applyAttribute(a, att.name, att.value);
        }
    }
    // Declarations in style outrank presentation attributes, wherever they stand.
    if (style)
        applyStyle(a, *style);
    // Folded in once, after attributes and style have both had their say, so a style opacity
    // replaces the attribute's instead of multiplying with it. A group at 0.5 with a child at 0.5
    // gives 0.25.
    a.opacity *= a.ownOpacity;
    // Children copy this struct; without the reset they would count this element's opacity again.
    a.ownOpacity = 1;
}

void Reader::startElement(std::string_view name, const XML_Char** rawAtts) {
    // Counted before any early return, because endElement lowers the depth for every end tag.
    ++depth;
    if (depth > kRefuseDepth) {
        failure = true;
        return;
    }
    // No frame is pushed for these elements; endElement makes the same tests so that it does not
    // pop one for them.
    if (notSvg || depth > kMaxDepth)
        return;
    if (depth == 1) {
        // Not an SVG document: an empty picture, as Rack's reader gives.
        if (name != "svg") {
            notSvg = true;
            return;
        }
        rootSeen = true;
    }

    // Names are matched whole, prefixes included, as Rack's reader matches them. An element of
    // any other name (clipPath, mask, symbol, switch, a, metadata, an editor's own) is passed
    // through: its attributes count for nothing, and the shapes inside it are drawn as if they
    // stood in its place.
    Kind kind;
    // A nested svg acts as a group; its position is handled further down.
    if (name == "svg" || name == "g")
        kind = Kind::Group;
    else if (name == "defs")
        kind = Kind::Defs;
    else if (name == "linearGradient" || name == "radialGradient")
        kind = Kind::Gradient;
    else if (name == "path" || name == "rect" || name == "circle" || name == "ellipse" ||
             name == "line" || name == "polyline" || name == "polygon" ||
             (name == "stop" && gradient))
        kind = Kind::Other;
    else
        kind = Kind::PassThrough;

    Attributes a = frames.empty() ? Attributes() : frames.back().attributes;
    if (kind == Kind::PassThrough) {
        // The parent's attributes go on unchanged, so children inherit straight through this
        // element.
        frames.push_back({kind, std::move(a)});
        return;
    }

    AttrList atts;
    for (size_t i = 0; rawAtts[i]; i += 2)
        atts.push_back({rawAtts[i], rawAtts[i + 1]});
    // Must come before the length calls below, and before the root's own attributes, whose
    // percentages need the size.
    if (depth == 1)
        readSvgSize(atts);

    // A shape without an id of its own goes by its group's, as in Rack's reader, where plug-ins
    // find a group's shapes by the group's id. A gradient is known by its own id only.
    if (kind == Kind::Gradient)
        a.id.clear();
    // Reset here because the copy from the parent brought its stop values along.
    a.stopColour = Colour();
    a.stopOpacity = 1;
    if (depth > 1 && name == "svg") {
        float x = length(atts, "x", 'x', 0), y = length(atts, "y", 'y', 0);
        // Joined before the element's own transform is read, so x and y act outside that
        // transform.
        a.xform = multiply(a.xform, {1, 0, 0, 1, x, y});
    }
    readAttributes(a, atts);

    if (kind == Kind::Defs) {
        ++defsDepth;
    } else if (kind == Kind::Gradient) {
        // Only a gradient with an id of its own can be painted with; the first of an id wins.
        gradient = nullptr;
        // If this fails, gradient stays null and the stops inside become PassThrough above, so a
        // repeated id cannot add stops to the first definition.
        if (!a.id.empty() && gradients.count(a.id) == 0)
            gradient = &gradients.emplace(a.id, readGradient(name == "radialGradient", atts))
                            .first->second;
    } else if (name == "stop") {
        // addStop uses gradient without a check; a stop gets here only while one is open, since
        // otherwise it was passed through.
        addStop(atts, a);
    } else if (kind == Kind::Other) {
        buildShape(name, atts, a);
    }
    // Pushed last, with the element's finished attributes, for its children to inherit.
    frames.push_back({kind, std::move(a)});
}

void Reader::endElement() {
    // The depth of the element now closing. The tests that follow must mirror those in
    // startElement, or frames would fall out of step with the tags.
    int ending = depth--;
    if (ending > kRefuseDepth || ending > kMaxDepth || notSvg || frames.empty())
        return;
    Kind kind = frames.back().kind;
    frames.pop_back();
    if (kind == Kind::Defs)
        --defsDepth;
    else if (kind == Kind::Gradient)
        gradient = nullptr;
}

// Records only what is written. Defaults wait for makeGradient, because a value filled in here
// would hide the one from href.
GradientDef Reader::readGradient(bool radial, const AttrList& atts) {
    GradientDef fresh;
    fresh.radial = radial;
    for (const char* n : {"x1", "y1", "x2", "y2", "cx", "cy", "r", "fx", "fy"}) {
        Length l;
        const std::string_view* value = find(atts, n);
        // Kept with its unit, as its meaning depends on gradientUnits, which may itself come from
        // another gradient.
        if (value && parseLength(*value, l))
            fresh.lengths[n] = l;
    }
    // Any value other than userSpaceOnUse counts as bounding-box units. Being 0 and not -1, it
    // also stops units from being taken over through href.
    if (const std::string_view* units = find(atts, "gradientUnits"))
        fresh.userSpace = trim(*units) == "userSpaceOnUse" ? 1 : 0;
    // A transform that does not parse counts as not given.
    if (const std::string_view* t = find(atts, "gradientTransform"))
        fresh.hasTransform = parseTransform(*t, fresh.transform);
    if (const std::string_view* s = find(atts, "spreadMethod")) {
        std::string_view v = trim(*s);
        fresh.spread = v == "reflect" ? NSVG_SPREAD_REFLECT
                                      : (v == "repeat" ? NSVG_SPREAD_REPEAT : NSVG_SPREAD_PAD);
    }
    const std::string_view* href = find(atts, "xlink:href");
    if (!href)
        href = find(atts, "href");
    if (href) {
        std::string_view h = trim(*href);
        // Only names within the same document are kept; with anything else href stays empty.
        if (!h.empty() && h[0] == '#')
            fresh.href = std::string(h.substr(1));
    }
    return fresh;
}

// Adds to the open gradient, which must not be null. The stop's attributes have already been read
// into a.
void Reader::addStop(const AttrList& atts, const Attributes& a) {
    if (stopsLeft == 0)
        return;
    --stopsLeft;
    float offset = 0;
    if (const std::string_view* value = find(atts, "offset")) {
        std::string_view v = trim(*value);
        size_t pos = 0;
        // "25%" becomes 0.25. A missing or unreadable offset goes through the same limits as a
        // given one.
        if (readNumber(v, pos, offset) && pos < v.size() && v[pos] == '%')
            offset /= 100;
    }
    offset = offset < 0 ? 0 : (offset > 1 ? 1 : offset);
    // Offsets never go backwards: a smaller one means "at the previous stop".
    if (!gradient->stops.empty())
        offset = std::max(offset, gradient->stops.back().offset);
    // Alpha is the colour's own times stop-opacity, still a fraction. After a stop at 0.6, one
    // written as 0.4 is stored at 0.6.
    gradient->stops.push_back({a.stopColour.rgb, a.stopColour.alpha * a.stopOpacity, offset});
}

// Turns one shape element into outlines and hands them to addShape with its attributes. Elements
// with no area return early and leave no shape.
void Reader::buildShape(std::string_view name, const AttrList& atts, const Attributes& a) {
    // Shapes under defs are definitions, not drawings. The budget test keeps a spent budget from
    // costing more work.
    if (defsDepth > 0 || budget.exhausted)
        return;
    PathBuilder b(budget);
    if (name == "path") {
        if (const std::string_view* d = find(atts, "d"))
            parsePathData(*d, b);
    } else if (name == "rect") {
        float x = length(atts, "x", 'x', 0), y = length(atts, "y", 'y', 0);
        float w = length(atts, "width", 'x', 0), h = length(atts, "height", 'y', 0);
        // -1 marks a missing radius. One given radius serves for both, so rx = 5 alone gives ry =
        // 5; with neither, both become 0 and the corners are square.
        float rx = length(atts, "rx", 'x', -1), ry = length(atts, "ry", 'y', -1);
        if (rx < 0)
            rx = ry;
        if (ry < 0)
            ry = rx;
        // Two corners share a side, so a radius can be at most half of it; w = 10 cuts rx = 8 to
        // 5.
        rx = std::min(std::max(rx, 0.0f), w / 2);
        ry = std::min(std::max(ry, 0.0f), h / 2);
        // The negation also turns away NaN sizes.
        if (!(w > 0 && h > 0))
            return;
        if (rx <= 0 || ry <= 0) {
            b.moveTo(x, y);
            b.lineTo(x + w, y);
            b.lineTo(x + w, y + h);
            b.lineTo(x, y + h);
        } else {
            // The distance from the corner to the control point. With rx = 10 it is 10 * (1 -
            // 0.5523), about 4.48, which puts the control point about 5.52 from the arc's start.
            float kx = rx * (1 - kKappa), ky = ry * (1 - kKappa);
            // Goes along the top edge first and then round by way of the right side, ending where
            // it began.
            b.moveTo(x + rx, y);
            b.lineTo(x + w - rx, y);
            b.cubicTo(x + w - kx, y, x + w, y + ky, x + w, y + ry);
            b.lineTo(x + w, y + h - ry);
            b.cubicTo(x + w, y + h - ky, x + w - kx, y + h, x + w - rx, y + h);
            b.lineTo(x + rx, y + h);
            b.cubicTo(x + kx, y + h, x, y + h - ky, x, y + h - ry);
            b.lineTo(x, y + ry);
            b.cubicTo(x, y + ky, x + kx, y, x + rx, y);
        }
        b.close();
    } else if (name == "circle" || name == "ellipse") {
        float cx = length(atts, "cx", 'x', 0), cy = length(atts, "cy", 'y', 0);
        float rx, ry;
        if (name == "circle") {
            rx = ry = length(atts, "r", ' ', 0);
        } else {
            rx = length(atts, "rx", 'x', 0);
            ry = length(atts, "ry", 'y', 0);
        }
        if (!(rx > 0 && ry > 0))
            return;
        // Here the control points are measured from the centre lines, so the factor is used
        // directly, where rect uses one minus it.
        float kx = rx * kKappa, ky = ry * kKappa;
        // Four quarter arcs, starting at the largest x and turning towards larger y.
        b.moveTo(cx + rx, cy);
        b.cubicTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
        b.cubicTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
        b.cubicTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
        b.cubicTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
        b.close();
    } else if (name == "line") {
        b.moveTo(length(atts, "x1", 'x', 0), length(atts, "y1", 'y', 0));
        b.lineTo(length(atts, "x2", 'x', 0), length(atts, "y2", 'y', 0));
    } else if (name == "polyline" || name == "polygon") {
        const std::string_view* points = find(atts, "points");
        if (!points)
            return;
        size_t pos = 0;
        bool first = true;
        float x, y;
        // Reads pairs until a number is missing. In "0,0 10,0 10" the last x has no y and is
        // dropped.
        while (true) {
            skipSeparators(*points, pos);
            if (!readNumber(*points, pos, x))
                break;
            skipSeparators(*points, pos);
            if (!readNumber(*points, pos, y))
                break;
            if (first)
                b.moveTo(x, y);
            else
                b.lineTo(x, y);
            first = false;
            // Without this a long list would still be read to its end although no more points can
            // be taken.
            if (budget.exhausted)
                break;
        }
        if (name == "polygon")
            b.close();
    }
    addShape(a, b.finish());
}

// Makes the shape with points in root user space. Stroke sizes are scaled to match, and finish
// applies the remaining viewport to both.
void Reader::addShape(const Attributes& a, std::vector<Subpath> subpaths) {
    // An element that drew no segment leaves no shape; the code below relies on there being a
    // first outline.
    if (subpaths.empty())
        return;
    if (shapes.size() >= kMaxShapes) {
        // Makes buildShape give up on later elements, so they are not built only to be dropped
        // here.
        budget.exhausted = true;
        return;
    }
    // calloc, since the C interface frees with free, and since zeroed memory ends the lists and
    // the id.
    ShapePtr shape(static_cast<NSVGshape*>(std::calloc(1, sizeof(NSVGshape))));
    if (!shape)
        throw std::bad_alloc();
    // One byte is left over, so the zero from calloc ends even an id that had to be cut.
    size_t idLength = std::min(a.id.size(), sizeof(shape->id) - 1);
    std::memcpy(shape->id, a.id.data(), idLength);

    float local[4];
    outlineBounds(subpaths[0].pts.data(), int(subpaths[0].pts.size() / 2), local);
    // Each outline goes in front of the ones before it: Rack's reader lists a shape's outlines
    // last first, and plug-ins that walk them see that order.
    for (Subpath& sub : subpaths) {
        float b[4];
        // Measured before the points are transformed, because bounding-box gradients need the box
        // in the shape's own coordinates.
        outlineBounds(sub.pts.data(), int(sub.pts.size() / 2), b);
        growBounds(local, b[0], b[1]);
        growBounds(local, b[2], b[3]);
        for (size_t i = 0; i < sub.pts.size(); i += 2)
            apply(a.xform, sub.pts[i], sub.pts[i + 1], sub.pts[i], sub.pts[i + 1]);

        NSVGpath* path = static_cast<NSVGpath*>(std::calloc(1, sizeof(NSVGpath)));
        if (!path)
            throw std::bad_alloc();
        // Linked before its points are allocated, so the shape's deleter frees the path if the
        // next allocation fails.
        path->next = shape->paths;
        shape->paths = path;
        path->pts = static_cast<float*>(std::malloc(sub.pts.size() * sizeof(float)));
        if (!path->pts)
            throw std::bad_alloc();
        std::memcpy(path->pts, sub.pts.data(), sub.pts.size() * sizeof(float));
        path->npts = int(sub.pts.size() / 2);
        path->closed = sub.closed ? 1 : 0;
    }

    auto paint = [&](const PaintSpec& given, float opacity, bool stroke, NSVGpaint& out) {
        out.type = NSVG_PAINT_NONE;
        if (given.kind == PaintKind::Colour || given.kind == PaintKind::CurrentColour) {
            const Colour& c = given.kind == PaintKind::Colour ? given.colour : a.currentColour;
            out.type = NSVG_PAINT_COLOR;
            out.color = withAlpha(c.rgb, c.alpha * opacity);
        } else if (given.kind == PaintKind::Gradient) {
            // shapes.size() is the index this shape gets when it is pushed at the end; nothing may
            // be added to shapes in between. The type stays none until resolvePaint fills it.
            PendingPaint p{shapes.size(), stroke, given.gradientId, opacity, a.xform, {}};
            std::copy(local, local + 4, p.localBounds);
            pending.push_back(std::move(p));
        }
    };
    paint(a.fill, a.fillOpacity, false, shape->fill);
    paint(a.stroke, a.strokeOpacity, true, shape->stroke);
    // The opacity of the element and its ancestors is kept apart from the paints, whose alpha
    // holds only the colour's and the fill or stroke opacity.
    shape->opacity = a.opacity;
    // A stroke width is one number, so an uneven transform is reduced to an average factor.
    float scale = averageScale(a.xform);
    shape->strokeWidth = a.strokeWidth * scale;
    // The picture format has room for eight dashes; the rest are cut, as Rack's reader cuts them.
    shape->strokeDashCount = char(std::min(a.dashes.size(), std::size(shape->strokeDashArray)));
    for (int i = 0; i < shape->strokeDashCount; ++i)
        shape->strokeDashArray[i] = a.dashes[i] * scale;
    shape->strokeDashOffset = a.dashOffset * scale;
    shape->strokeLineJoin = a.lineJoin;
    shape->strokeLineCap = a.lineCap;
    shape->miterLimit = a.miterLimit;
    shape->fillRule = a.fillRule;
    // Hidden shapes stay in the list with the flag off.
    shape->flags = (a.displayNone || a.hidden) ? 0 : NSVG_FLAGS_VISIBLE;
    shapes.push_back(std::move(shape));
}

// Fills paint and returns true, or returns false when the gradient is unknown, has no stops or no
// longer fits the stop allowance.
bool Reader::makeGradient(const PendingPaint& p, const Xform& viewport, NSVGpaint& paint) {
    auto it = gradients.find(p.id);
    if (it == gradients.end())
        return false;
    // Follow href for whatever the gradient leaves unsaid: geometry, units, transform, stops.
    const GradientDef& def = it->second;
    // Working copies: other paints may use the same definition, so it must not take on inherited
    // values.
    std::map<std::string, Length> lengths = def.lengths;
    int userSpace = def.userSpace, spread = def.spread;
    bool hasTransform = def.hasTransform;
    Xform transform = def.transform;
    const std::vector<Stop>* stops = &def.stops;
    const GradientDef* at = &def;
    for (int hop = 0; hop < kMaxHrefHops && !at->href.empty(); ++hop) {
        auto next = gradients.find(at->href);
        if (next == gradients.end())
            break;
        at = &next->second;
        // insert does not replace an existing key, so the nearest gradient in the chain wins.
        for (const auto& l : at->lengths)
            lengths.insert(l);
        if (userSpace < 0)
            userSpace = at->userSpace;
        if (spread < 0)
            spread = at->spread;
        if (!hasTransform && at->hasTransform) {
            hasTransform = true;
            transform = at->transform;
        }
        // Stops are taken as a whole list from the first gradient that has some, not mixed.
        if (stops->empty())
            stops = &at->stops;
    }
    if (stops->empty())
        return false;
    size_t n = stops->size();
    if (n > stopsLeft)
        return false;

    // Units that nobody in the chain gave, still -1, mean the bounding box.
    bool bbox = userSpace != 1;
    auto get = [&](const char* name, float fallbackFraction, char axis) {
        auto l = lengths.find(name);
        // A missing cx is 0.5 of the box, or in user space 0.5 * percentBase: 100 for a viewBox
        // 200 wide.
        if (l == lengths.end())
            return bbox ? fallbackFraction : fallbackFraction * percentBase(axis);
        // In box units "50%" and "0.5" mean the same thing.
        if (bbox)
            return l->second.unit == Unit::Percent ? l->second.value / 100 : l->second.value;
        LengthContext c = context;
        c.percentBase = percentBase(axis);
        return toPixels(l->second, c);
    };
    Xform base;
    float fx = 0, fy = 0;
    if (def.radial) {
        float cx = get("cx", 0.5f, 'x'), cy = get("cy", 0.5f, 'y'), r = get("r", 0.5f, ' ');
        // Without a focus of its own a radial gradient is centred; note that fx can be inherited
        // while cx is not.
        float focusX = lengths.count("fx") ? get("fx", 0.5f, 'x') : cx;
        float focusY = lengths.count("fy") ? get("fy", 0.5f, 'y') : cy;
        // Takes the unit circle to the circle of radius r around (cx, cy).
        base = {r, 0, 0, r, cx, cy};
        // A zero radius would divide by zero; the focus then stays at the origin.
        if (r > 0) {
            fx = (focusX - cx) / r;
            fy = (focusY - cy) / r;
        }
    } else {
        float x1 = get("x1", 0, 'x'), y1 = get("y1", 0, 'y');
        float x2 = get("x2", 1, 'x'), y2 = get("y2", 0, 'y');
        float dx = x2 - x1, dy = y2 - y1;
        // The y axis becomes the gradient line and the x axis its perpendicular. From (0, 0) to
        // (10, 0) the matrix is {0, -10, 10, 0, 0, 0}, which takes (0, 1) to (10, 0).
        base = {dy, -dx, dx, dy, x1, y1};
    }
    Xform toUser = transform;
    if (bbox) {
        const float* lb = p.localBounds;
        // Takes the unit square to the box, with gradientTransform acting inside it. Bounds of 10,
        // 20, 30, 60 give {20, 0, 0, 40, 10, 20}, so (0.5, 0.5) lands on (20, 40).
        toUser = multiply({lb[2] - lb[0], 0, 0, lb[3] - lb[1], lb[0], lb[1]}, transform);
    }
    // Read from right to left: gradient space to user space, then the shape's transform, then the
    // final picture.
    Xform forward = multiply(viewport, multiply(p.xform, multiply(toUser, base)));
    Xform inverse;
    if (!invert(forward, inverse) || !allFinite(inverse.data(), 6)) {
        // A gradient with no extent paints as its last stop.
        paint.type = NSVG_PAINT_COLOR;
        paint.color = withAlpha(stops->back().rgb, stops->back().alpha * p.opacity);
        return true;
    }

    // NSVGgradient already contains one stop, hence n - 1 more. n is at least 1, since empty lists
    // returned above.
    size_t bytes = sizeof(NSVGgradient) + (n - 1) * sizeof(NSVGgradientStop);
    NSVGgradient* g = static_cast<NSVGgradient*>(std::calloc(1, bytes));
    if (!g)
        throw std::bad_alloc();
    // Charged per copy, so a large gradient used by many shapes cannot multiply without limit.
    stopsLeft -= n;
    // xform takes a picture point into gradient space: linear gradients run from y = 0 to y = 1
    // there, radial ones have radius 1 around the origin, with the focus at (fx, fy).
    std::copy(inverse.begin(), inverse.end(), g->xform);
    g->spread = char(spread < 0 ? NSVG_SPREAD_PAD : spread);
    g->fx = fx;
    g->fy = fy;
    g->nstops = int(n);
    for (size_t i = 0; i < n; ++i) {
        const Stop& stop = (*stops)[i];
        // This is the single cut to a byte, with the paint's opacity included.
        g->stops[i].color = withAlpha(stop.rgb, stop.alpha * p.opacity);
        g->stops[i].offset = stop.offset;
    }
    paint.type = char(def.radial ? NSVG_PAINT_RADIAL_GRADIENT : NSVG_PAINT_LINEAR_GRADIENT);
    // The shape now owns the gradient, and freeShape releases it according to the type set just
    // above.
    paint.gradient = g;
    return true;
}

void Reader::resolvePaint(const PendingPaint& p, const Xform& viewport) {
    NSVGshape* shape = shapes[p.shape].get();
    NSVGpaint& paint = p.stroke ? shape->stroke : shape->fill;
    if (!makeGradient(p, viewport, paint))
        paint.type = NSVG_PAINT_NONE;
}

// Settles the size first, then the viewport, then the gradients that depend on it, and finally
// moves points and strokes into output units.
NSVGimage* Reader::finish() {
    float vx = 0, vy = 0, vw = 0, vh = 0;
    if (hasViewBox) {
        vx = viewBox[0];
        vy = viewBox[1];
        vw = viewBox[2];
        vh = viewBox[3];
    } else if (width > 0 && height > 0) {
        vw = width;
        vh = height;
    } else if (!shapes.empty()) {
        // Neither a viewBox nor a size: the drawing's own extent.
        float b[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        // The points already include their transforms, so this box is in root coordinates.
        for (const ShapePtr& s : shapes)
            for (NSVGpath* path = s->paths; path; path = path->next) {
                float pb[4];
                outlineBounds(path->pts, path->npts, pb);
                growBounds(b, pb[0], pb[1]);
                growBounds(b, pb[2], pb[3]);
            }
        // A side with a given size keeps its origin at 0; only the missing one is taken from the
        // drawing.
        vx = width > 0 ? 0 : b[0];
        vy = height > 0 ? 0 : b[1];
        vw = width > 0 ? width : b[2] - b[0];
        vh = height > 0 ? height : b[3] - b[1];
    }
    // With width 200, no height and a viewBox of 100 by 50, h first becomes 50 and is then
    // corrected to 200 * 50 / 100 = 100.
    float w = width > 0 ? width : vw;
    float h = height > 0 ? height : vh;
    // One side given with a viewBox: the other follows the viewBox's proportions.
    if (hasViewBox && width > 0 && height <= 0)
        h = width * vh / vw;
    else if (hasViewBox && height > 0 && width <= 0)
        w = height * vw / vh;
    // An empty picture or a flat drawing can have no extent; a scale of 1 avoids dividing by zero.
    float sx = vw > 0 ? w / vw : 1, sy = vh > 0 ? h / vh : 1;
    float ox = 0, oy = 0;
    if (hasViewBox && !stretch) {
        // The smaller factor fits everything in, the larger one covers the whole area.
        float s = slice ? std::max(sx, sy) : std::min(sx, sy);
        sx = sy = s;
        // Spreads the spare room. A 100 by 100 viewBox in a 200 by 100 picture has s = 1, so mid
        // gives 100 * 1 / 2 = 50, min 0 and max 100.
        ox = (w - vw * s) * alignX / 2;
        oy = (h - vh * s) * alignY / 2;
    }
    Length one{1, outputUnit};
    // Output units per pixel: if one unit is 4 pixels, this is 0.25.
    float us = 1 / toPixels(one, context);
    // The shift is built so that the viewBox corner (vx, vy) lands on (ox, oy), all in output
    // units.
    Xform viewport{us * sx, 0, 0, us * sy, us * (ox - vx * sx), us * (oy - vy * sy)};
    // Strokes cannot be stretched unevenly, so they take the mean of both factors.
    float strokeScale = us * (sx + sy) / 2;

    // Done while shapes is still complete, because a PendingPaint refers to its shape by index.
    for (const PendingPaint& p : pending)
        resolvePaint(p, viewport);

    // Until release at the end, the image and the shapes already linked to it are freed by
    // nsvgDelete if something throws.
    std::unique_ptr<NSVGimage, decltype(&nsvgDelete)> image(
        static_cast<NSVGimage*>(std::calloc(1, sizeof(NSVGimage))), &nsvgDelete);
    if (!image)
        throw std::bad_alloc();
    image->width = w * us;
    image->height = h * us;
    if (!std::isfinite(image->width) || !std::isfinite(image->height))
        image->width = image->height = 0;

    // Points at the link to fill next, so shapes are appended in document order with no special
    // case for the first.
    NSVGshape** tail = &image->shapes;
    for (ShapePtr& s : shapes) {
        s->strokeWidth *= strokeScale;
        s->strokeDashOffset *= strokeScale;
        for (int i = 0; i < s->strokeDashCount; ++i)
            s->strokeDashArray[i] *= strokeScale;
        // Tested after scaling, which can itself overflow.
        bool finite = std::isfinite(s->strokeWidth) && std::isfinite(s->strokeDashOffset) &&
                      allFinite(s->strokeDashArray, size_t(s->strokeDashCount));
        bool firstPath = true;
        for (NSVGpath* path = s->paths; path && finite; path = path->next) {
            for (int i = 0; i < path->npts; ++i) {
                float* pt = path->pts + i * 2;
                apply(viewport, pt[0], pt[1], pt[0], pt[1]);
            }
            finite = allFinite(path->pts, size_t(path->npts) * 2);
            if (!finite)
                break;
            outlineBounds(path->pts, path->npts, path->bounds);
            // The shape's box starts from its first path; the zeros from calloc would draw the
            // origin into it.
            if (firstPath)
                std::copy(path->bounds, path->bounds + 4, s->bounds);
            growBounds(s->bounds, path->bounds[0], path->bounds[1]);
            growBounds(s->bounds, path->bounds[2], path->bounds[3]);
            firstPath = false;
        }
        // A point out of float range cannot be drawn: the shape goes.
        if (!finite)
            continue;
        *tail = s.release();
        // The new link is null from calloc, so the list is properly ended at every step.
        tail = &(*tail)->next;
    }
    // Also frees the shapes skipped above, which are still owned here.
    shapes.clear();
    return image.release();
}

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** atts);
void XMLCALL onEnd(void* user, const XML_Char* name);

// Ties one expat parser to one Reader for a single document; expat keeps the address of this
// object and passes it to the handlers.
struct Session {
    XML_Parser parser;
    Reader reader;

    Session(const char* units, float dpi) : parser(XML_ParserCreate(nullptr)), reader(units, dpi) {
        if (!parser)
            throw std::bad_alloc();
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, onStart, onEnd);
    }
    ~Session() { XML_ParserFree(parser); }
    // A copy would free the parser twice, and expat would go on calling the first object.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False once reading stops: the text is not well-formed XML, or is nested too deeply.
    bool feed(const char* data, size_t size, bool last) {
        // Stopping the parser from a handler also shows up here as a status other than OK.
        if (XML_Parse(parser, data, int(size), last ? 1 : 0) != XML_STATUS_OK)
            return false;
        return !reader.failed();
    }

    // Our handlers run inside expat's C frames: nothing may be thrown through them.
    template <class F> void guarded(F f) {
        try {
            f();
        } catch (...) {
            // XML_FALSE makes the stop final. The exception ends here, and the entry points still
            // return the shapes gathered so far.
            XML_StopParser(parser, XML_FALSE);
            return;
        }
        if (reader.failed())
            XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** atts) {
    Session* s = static_cast<Session*>(user);
    s->guarded([&] { s->reader.startElement(name, atts); });
}

void XMLCALL onEnd(void* user, const XML_Char* name) {
    Session* s = static_cast<Session*>(user);
    // The name is not needed, since the frame on top of the stack knows what is closing.
    s->guarded([&] { s->reader.endElement(); });
}

} // namespace

} // namespace svgread

extern "C" {

// Returns null for a null or oversized input or when an exception gets this far. The text is read,
// not altered, and must end with a zero byte. The caller frees the image with nsvgDelete.
NSVGimage* nsvgParse(char* input, const char* units, float dpi) {
    if (!input)
        return nullptr;
    size_t size = std::strlen(input);
    if (size > svgread::kMaxInputBytes)
        return nullptr;
    try {
        // Text that is not well-formed gives the shapes before the fault, as Rack's reader,
        // which reads tag by tag, gives them.
        svgread::Session session(units, dpi);
        session.feed(input, size, true);
        return session.reader.finish();
    } catch (...) {
        return nullptr;
    }
}

// The same reading in pieces, so the file is not held in memory whole. A failed read or too large
// a file gives null, while faulty XML still gives the shapes before the fault.
NSVGimage* nsvgParseFromFile(const char* filename, const char* units, float dpi) {
    if (!filename)
        return nullptr;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(filename, "rb"), &std::fclose);
    if (!file)
        return nullptr;
    try {
        svgread::Session session(units, dpi);
        std::vector<char> chunk(64 * 1024);
        size_t total = 0;
        while (true) {
            size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
            total += n;
            if (total > svgread::kMaxInputBytes || std::ferror(file.get()))
                return nullptr;
            // A short read marks the end. A file of exactly 64 KiB takes a second read of 0 bytes,
            // which is fed as the empty last piece.
            bool last = n < chunk.size();
            // feed stands first so that the last piece is parsed before the loop ends.
            if (!session.feed(chunk.data(), n, last) || last)
                break;
        }
        return session.reader.finish();
    } catch (...) {
        return nullptr;
    }
}

// Copies one path, not those after it: next stays null. The caller owns the copy, and its points
// are a separate allocation from malloc.
NSVGpath* nsvgDuplicatePath(NSVGpath* p) {
    if (!p)
        return nullptr;
    NSVGpath* copy = static_cast<NSVGpath*>(std::calloc(1, sizeof(NSVGpath)));
    if (!copy)
        return nullptr;
    size_t bytes = size_t(p->npts) * 2 * sizeof(float);
    // malloc(0) may return null, which would look like a failure for a path without points.
    copy->pts = static_cast<float*>(std::malloc(bytes ? bytes : 1));
    if (!copy->pts) {
        std::free(copy);
        return nullptr;
    }
    std::memcpy(copy->pts, p->pts, bytes);
    copy->npts = p->npts;
    copy->closed = p->closed;
    std::memcpy(copy->bounds, p->bounds, sizeof(copy->bounds));
    return copy;
}

// Accepts null. It must match the way finish and addShape allocate, with the C functions, and
// finish uses it as its own cleanup.
void nsvgDelete(NSVGimage* image) {
    if (!image)
        return;
    NSVGshape* shape = image->shapes;
    while (shape) {
        NSVGshape* next = shape->next;
        svgread::freeShape(shape);
        shape = next;
    }
    std::free(image);
}

} // extern "C"
