/*
 * Feeds short SVG texts, and a few files, to the reader declared in nanosvg.h and checks the
 * picture that comes back: points, bounds, paints, strokes, flags and ids. Inline documents mostly
 * go through parseBody, which wraps a fragment in a 100 x 100 root, and parse, which hands back an
 * owning Image. shapesOf and byId then turn the picture's linked list into borrowed pointers, good
 * only while that Image lives. Where a test runs over a table, SCOPED_TRACE names the failing row.
 * An ASSERT stands where later lines would index or dereference what it checks; an EXPECT lets the
 * test go on.
 */
#include <nanosvg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Image = std::unique_ptr<NSVGimage, decltype(&nsvgDelete)>;

// nsvgParse takes a writable, null-terminated char buffer, so the text is copied and a terminator
// added. The buffer is gone when this returns, and tests read the image afterwards, so the image
// must hold its own data.
Image parse(const std::string& text, const char* units = "px", float dpi = 75) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return Image(nsvgParse(buffer.data(), units, dpi), &nsvgDelete);
}

// A document of one 100 x 100 user-unit picture holding `body`.
Image parseBody(const std::string& body) {
    // There is no viewBox and the size has no unit, so one user unit is one pixel and expected
    // coordinates can be read straight from the markup. Percentages in the body are taken of 100.
    return parse("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>" + body +
                 "</svg>");
}

// Keeps the list's order, which the tests show to be document order. A null image gives an empty
// vector, as does a picture without shapes.
std::vector<const NSVGshape*> shapesOf(const NSVGimage* image) {
    std::vector<const NSVGshape*> shapes;
    for (const NSVGshape* s = image ? image->shapes : nullptr; s; s = s->next)
        shapes.push_back(s);
    return shapes;
}

// Walks the shape's linked paths; the shape itself must not be null.
int pathCount(const NSVGshape* shape) {
    int n = 0;
    for (const NSVGpath* p = shape->paths; p; p = p->next)
        ++n;
    return n;
}

// Returns the first match in document order, or null when no shape has the id. Callers either
// assert on the result or use ids they know to be in their markup.
const NSVGshape* byId(const NSVGimage* image, const std::string& id) {
    for (const NSVGshape* s : shapesOf(image))
        if (id == s->id)
            return s;
    return nullptr;
}

// The point of a cubic segment of `path` (segment index from 0) at parameter t.
void pointOnSegment(const NSVGpath* path, int segment, float t, float& x, float& y) {
    // Neighbouring segments share an end point, so segment n starts at point 3n, which is float
    // 6n. Eight floats are read from there, so segment must be below (npts - 1) / 3.
    const float* p = path->pts + segment * 6;
    float u = 1 - t;
    // These are the cubic Bernstein weights, which add up to 1: t = 0 gives the segment's first
    // point and t = 1 its last.
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    x = a * p[0] + b * p[2] + c * p[4] + d * p[6];
    y = a * p[1] + b * p[3] + c * p[5] + d * p[7];
}

// Outlines are one start point plus three points per cubic segment. A plain rect has four edges, 1
// + 4 * 3 = 13. A rounded one has four edges, four corners and a closing segment, 1 + 9 * 3 = 28.
// A circle has four arcs and a closing segment, 16. The open polyline has 7 points, and the
// polygon's closing edge makes it 10.
TEST(SvgReader, ElementsBecomeCubicOutlines) {
    struct Case {
        const char* element;
        int npts;
        bool closed;
        float bounds[4];
    };
    // The ellipse without cx and cy sits round the origin, and the last rect resolves 50% and 10%
    // against the 100 x 100 root.
    const Case cases[] = {
        {"<rect x='1' y='2' width='10' height='20'/>", 13, true, {1, 2, 11, 22}},
        {"<rect x='1' y='2' width='10' height='20' rx='2'/>", 28, true, {1, 2, 11, 22}},
        {"<circle cx='5' cy='5' r='5'/>", 16, true, {0, 0, 10, 10}},
        {"<ellipse rx='4' ry='2'/>", 16, true, {-4, -2, 4, 2}},
        {"<line x1='0' y1='0' x2='10' y2='5'/>", 4, false, {0, 0, 10, 5}},
        {"<polyline points='0,0 10,0 10,10'/>", 7, false, {0, 0, 10, 10}},
        {"<polygon points='0,0 10,0 10,10'/>", 10, true, {0, 0, 10, 10}},
        {"<rect width='50%' height='10%'/>", 13, true, {0, 0, 50, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        Image image = parseBody(c.element);
        ASSERT_NE(image, nullptr);
        auto shapes = shapesOf(image.get());
        ASSERT_EQ(shapes.size(), 1u);
        const NSVGpath* path = shapes[0]->paths;
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->npts, c.npts);
        EXPECT_EQ(path->closed != 0, c.closed);
        // With one path in the shape, the path's box and the shape's box have to be the same.
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(path->bounds[i], c.bounds[i], 1e-4) << "path bound " << i;
            EXPECT_NEAR(shapes[0]->bounds[i], c.bounds[i], 1e-4) << "shape bound " << i;
        }
    }
}

TEST(SvgReader, ElementDetails) {
    Image image = parseBody("<line id='l' x2='9' y2='3'/>"
                            "<rect id='r' x='1' y='2' width='10' height='20' ry='2'/>"
                            "<rect id='zero' width='0' height='5'/><circle id='none' r='-1'/>");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(shapesOf(image.get()).size(), 2u) << "empty rects and circles make no shape";
    // A line's control points sit at a third and two thirds of the way.
    const float* line = byId(image.get(), "l")->paths->pts;
    // The missing x1 and y1 count as 0, so the line runs from (0, 0) to (9, 3) and its control
    // points are (3, 1) and (6, 2).
    EXPECT_NEAR(line[2], 3, 1e-5);
    EXPECT_NEAR(line[3], 1, 1e-5);
    EXPECT_NEAR(line[4], 6, 1e-5);
    EXPECT_NEAR(line[5], 2, 1e-5);
    // ry alone rounds both ways: the top edge starts after the corner at x + 2.
    const float* rect = byId(image.get(), "r")->paths->pts;
    // The rect spans x from 1 to 11, so with corners of 2 the top edge runs from 3 to 9 at y = 2.
    // Floats 6 and 7 are point 3, the end of that first edge.
    EXPECT_NEAR(rect[0], 3, 1e-5);
    EXPECT_NEAR(rect[6], 9, 1e-5);
    EXPECT_NEAR(rect[7], 2, 1e-5);
}

// Each row draws one path element and checks the subpath listed first. Since subpaths are listed
// last drawn first, a row with two of them describes the second. The field point counts points in
// pts, not segments, so 3 is the end of the first segment and 4 the first control point of the
// second.
TEST(SvgReader, PathCommands) {
    struct Case {
        const char* d;
        int paths;
        int npts; // of the first path listed, which is the last one drawn
        bool closed;
        float endX, endY; // last point of the first path
        int point;        // a further point to check, -1 for none
        float x, y;
    };
    // Q control points move two thirds of the way from each end: (6, 9) seen from (0, 0) gives (4,
    // 6). S mirrors the previous control (10, 10) about (10, 0) to (10, -10). T mirrors (5, 10) to
    // (15, -10), and two thirds towards it from (10, 0) is (13.3333, -6.6667). Numbers may run
    // together: "1-2.5.5e1-1" reads as 1, -2.5, 5, -1, and the arc flags in "0120" are 0 and 1,
    // followed by 20.
    const Case cases[] = {
        {"M10 20 L30 40", 1, 4, false, 30, 40, -1, 0, 0},
        {"m10 20 l5 5 5 5", 1, 7, false, 20, 30, 1, 11.6667f, 21.6667f},
        {"M0 0 10 0 10 10z", 1, 10, true, 0, 0, 3, 10, 0},
        {"M1-2.5.5e1-1", 1, 4, false, 5, -1, 0, 1, -2.5f},
        {"M0 0H10V10h-5v-5", 1, 13, false, 5, 5, 6, 10, 10},
        {"M0 0C0 10 10 10 10 0S20 -10 20 0", 1, 7, false, 20, 0, 4, 10, -10},
        {"M0 0c0 10 10 10 10 0s10 -10 10 0", 1, 7, false, 20, 0, 4, 10, -10},
        {"M0 0Q6 9 9 0", 1, 4, false, 9, 0, 1, 4, 6},
        {"M0 0Q5 10 10 0T20 0", 1, 7, false, 20, 0, 4, 13.3333f, -6.6667f},
        {"M0 0q5 10 10 0t10 0", 1, 7, false, 20, 0, 4, 13.3333f, -6.6667f},
        {"M10 0A10 10 0 0 1 0 10", 1, 7, false, 0, 10, 3, 7.0711f, 7.0711f},
        {"M10 0a10 10 0 0 1 -10 10", 1, 7, false, 0, 10, 3, 7.0711f, 7.0711f},
        {"M0 0A10 10 0 0 1 20 0", 1, 10, false, 20, 0, 3, 5, -8.6603f},
        {"M0 0A1 1 0 0 1 20 0", 1, 10, false, 20, 0, 3, 5, -8.6603f},
        {"M0 0a10 10 0 0120 0", 1, 10, false, 20, 0, 3, 5, -8.6603f},
        {"M0 0A10 10 0 1 0 0 0.01", 1, 13, false, 0, 0.01f, -1, 0, 0},
        {"M0 0A0 5 0 0 1 9 0", 1, 4, false, 9, 0, 1, 3, 0},
        {"M0 0A1e30 1e30 0 0 1 10 0", 1, 4, false, 10, 0, -1, 0, 0},
        {"M0 0A1e30 1 7 1 1 1e30 5L0 0", 1, 7, false, 0, 0, 3, 1e30f, 5},
        {"M0 0L1 1M5 5L6 6z", 2, 7, true, 5, 5, -1, 0, 0},
        {"M0 0L10 10L", 1, 4, false, 10, 10, -1, 0, 0},
        {"M0 0L10 10 Z L20 0", 2, 4, false, 20, 0, 0, 0, 0},
    };
    // Arc rows: a radius too small for its chord grows until it fits, so radius 1 over a distance
    // of 20 gives the same half circle as radius 10. A zero radius, or a huge one, leaves a single
    // segment. A command letter without numbers adds nothing, and drawing on after Z opens a new
    // subpath at the old start, (0, 0).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        Image image = parseBody(std::string("<path d='") + c.d + "'/>");
        ASSERT_NE(image, nullptr);
        auto shapes = shapesOf(image.get());
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(pathCount(shapes[0]), c.paths);
        const NSVGpath* path = shapes[0]->paths;
        // This has to be an ASSERT, because the end point and the further point are looked up with
        // the row's own numbers.
        ASSERT_EQ(path->npts, c.npts);
        EXPECT_EQ(path->closed != 0, c.closed);
        // The last point's x is float npts * 2 - 2. On a closed path it equals the start, since
        // closing adds a segment back to it.
        EXPECT_FLOAT_EQ(path->pts[c.npts * 2 - 2], c.endX);
        EXPECT_FLOAT_EQ(path->pts[c.npts * 2 - 1], c.endY);
        // The looser tolerance leaves room for the expected values, which are rounded to four
        // decimals.
        if (c.point >= 0) {
            EXPECT_NEAR(path->pts[c.point * 2], c.x, 1e-3) << "point " << c.point;
            EXPECT_NEAR(path->pts[c.point * 2 + 1], c.y, 1e-3) << "point " << c.point;
        }
    }
}

// A path needs both a start point and one drawn segment. "L10 10" has no start, "M5 5z" closes a
// path of a single point, and "M0 0L" has a command without numbers. The document still parses, so
// the image is there but its shape list is empty.
TEST(SvgReader, PathsWithoutSegmentsMakeNoShape) {
    for (const char* d : {"", "L10 10", "M5 5", "M5 5z", "M0 0L", "x"}) {
        SCOPED_TRACE(d);
        Image image = parseBody(std::string("<path d='") + d + "'/>");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->shapes, nullptr);
    }
}

TEST(SvgReader, ArcsStayOnTheEllipse) {
    // A 20 x 10 ellipse round the origin, turned by 30 degrees, from its angle 0 to its angle
    // 200: a large arc in the positive direction.
    const double phi = 30 * M_PI / 180, c = std::cos(phi), s = std::sin(phi);
    // Takes the point at the given angle on the unturned ellipse and turns it by phi, so the test
    // computes the arc's ends independently of the reader.
    auto onEllipse = [&](double angle, double& x, double& y) {
        x = 20 * std::cos(angle) * c - 10 * std::sin(angle) * s;
        y = 20 * std::cos(angle) * s + 10 * std::sin(angle) * c;
    };
    double x0, y0, x1, y1;
    onEllipse(0, x0, y0);
    onEllipse(200 * M_PI / 180, x1, y1);
    // Four numbers below 100 in size take at most 13 characters each with nine decimals, so the
    // whole element stays well under 160 characters. Nine decimals keep the written end points on
    // the ellipse far more closely than the tolerances ask.
    char rotated[160];
    std::snprintf(rotated, sizeof rotated, "<path d='M%.9f %.9f A20 10 30 1 1 %.9f %.9f'/>", x0, y0,
                  x1, y1);
    Image image = parseBody(std::string("<path d='M10 0A10 10 0 0 1 0 10'/>") + rotated);
    ASSERT_NE(image, nullptr);
    auto shapes = shapesOf(image.get());
    ASSERT_EQ(shapes.size(), 2u);
    float x, y;
    // At t = 1 this is the joint between the two pieces, 45 degrees round a circle of radius 10.
    pointOnSegment(shapes[0]->paths, 0, 1, x, y);
    EXPECT_NEAR(x, 7.0711, 0.01) << "a quarter turn is two pieces";
    EXPECT_NEAR(y, 7.0711, 0.01);

    const NSVGpath* arc = shapes[1]->paths;
    // Inverts npts = 1 + 3 * segments. The piece count is the angle divided by 90 degrees, rounded
    // down, plus one: 200 degrees gives 3, and an exact quarter turn gives 2.
    int segments = (arc->npts - 1) / 3;
    EXPECT_EQ(segments, 3) << "one piece per started quarter turn";
    EXPECT_FLOAT_EQ(arc->pts[arc->npts * 2 - 2], float(x1));
    EXPECT_FLOAT_EQ(arc->pts[arc->npts * 2 - 1], float(y1));
    for (int seg = 0; seg < segments; ++seg) {
        for (float t : {0.25f, 0.5f, 0.75f}) {
            pointOnSegment(arc, seg, t, x, y);
            // Turns the point back by phi and divides by the radii, which puts the ellipse on the
            // unit circle, where u * u + v * v is 1. A cubic only comes close to an arc, hence the
            // tolerance of 2e-3.
            double u = (c * x + s * y) / 20, v = (-s * x + c * y) / 10;
            EXPECT_NEAR(u * u + v * v, 1.0, 2e-3) << "segment " << seg << " t " << t;
        }
    }
}

// The line starts at (1, 2), so the path's first point shows directly where the transform sends
// it.
TEST(SvgReader, Transforms) {
    struct Case {
        const char* transform;
        float x, y; // where (1, 2) lands
    };
    // In a list the rightmost transform acts first: "translate(10) scale(2)" takes (1, 2) to (2,
    // 4) and then (12, 4), while the other order takes it to (11, 2) and then (22, 4). rotate(90 1
    // 1) turns about (1, 1), which sends (1, 2) to (0, 1). An unclosed bracket or an unknown name
    // leaves the point where it was.
    const Case cases[] = {
        {"translate(10,20)", 11, 22},
        {"translate(10)", 11, 2},
        {"scale(2)", 2, 4},
        {"scale(2 3)", 2, 6},
        {"rotate(90)", -2, 1},
        {"rotate(90 1 1)", 0, 1},
        {"matrix(1,0,0,1,5,6)", 6, 8},
        {"skewX(45)", 3, 2},
        {"skewY(45)", 1, 3},
        {"translate(10) scale(2)", 12, 4},
        {"scale(2),translate(10)", 22, 4},
        {"translate(10", 1, 2},
        {"spin(3)", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        Image image = parseBody(std::string("<line x1='1' y1='2' x2='5' y2='5' transform='") +
                                c.transform + "'/>");
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->shapes, nullptr);
        EXPECT_NEAR(image->shapes->paths->pts[0], c.x, 1e-4);
        EXPECT_NEAR(image->shapes->paths->pts[1], c.y, 1e-4);
    }
}

// Nested groups combine their transforms, and a child keeps the inherited paints it does not set
// itself.
TEST(SvgReader, GroupsPassOnAttributesAndTransforms) {
    Image image = parseBody("<g transform='translate(10,0)' fill='red' stroke='#00f' "
                            "stroke-width='3' fill-opacity='0.5'>"
                            "  <g transform='scale(2)'>"
                            "    <rect id='inner' x='1' y='1' width='2' height='2'/>"
                            "    <rect id='own' width='1' height='1' fill='lime' stroke='none'/>"
                            "  </g>"
                            "</g>"
                            "<rect id='outside' width='1' height='1'/>");
    ASSERT_NE(image, nullptr);
    const NSVGshape* inner = byId(image.get(), "inner");
    ASSERT_NE(inner, nullptr);
    // The inner scale acts before the outer translate: x runs from 1 to 3, becomes 2 to 6, then 12
    // to 16. y is only scaled, to 2 to 6.
    EXPECT_NEAR(inner->bounds[0], 12, 1e-4);
    EXPECT_NEAR(inner->bounds[1], 2, 1e-4);
    EXPECT_NEAR(inner->bounds[2], 16, 1e-4);
    EXPECT_NEAR(inner->bounds[3], 6, 1e-4);
    EXPECT_EQ(inner->fill.type, NSVG_PAINT_COLOR);
    // The opacity 0.5 gives 127.5 of 255, cut down to 0x7F in the top byte, with red in the lowest
    // byte.
    EXPECT_EQ(inner->fill.color, 0x7F0000FFu);
    EXPECT_EQ(inner->stroke.type, NSVG_PAINT_COLOR);
    EXPECT_EQ(inner->stroke.color, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(inner->strokeWidth, 6) << "stroke widths scale with the transform";

    const NSVGshape* own = byId(image.get(), "own");
    ASSERT_NE(own, nullptr);
    // The rect replaces the group's colour but not its fill-opacity, so lime still carries the
    // alpha 0x7F.
    EXPECT_EQ(own->fill.color, 0x7F00FF00u);
    EXPECT_EQ(own->stroke.type, NSVG_PAINT_NONE);

    const NSVGshape* outside = byId(image.get(), "outside");
    ASSERT_NE(outside, nullptr);
    // Black and no stroke are the defaults, and a right edge of 1 shows that the translate and
    // scale ended with their groups too.
    EXPECT_EQ(outside->fill.color, 0xFF000000u) << "nothing leaks out of a group";
    EXPECT_EQ(outside->stroke.type, NSVG_PAINT_NONE);
    EXPECT_FLOAT_EQ(outside->bounds[2], 1);
}

// A shape takes the nearest enclosing id that was set. The circle gets "knob", and the last rect
// falls back to "root": neither the closed group's id nor the gradient's stays behind.
TEST(SvgReader, ShapesWithoutAnIdGoByTheirGroups) {
    Image image = parse("<svg id='root' width='10' height='10'>"
                        "<g id='knob'><circle r='1'/><rect id='own' width='1' height='1'/></g>"
                        "<linearGradient id='g'><stop offset='0'/></linearGradient>"
                        "<rect width='1' height='1'/></svg>");
    ASSERT_NE(image, nullptr);
    std::vector<std::string> ids;
    for (const NSVGshape* s : shapesOf(image.get()))
        ids.push_back(s->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"knob", "own", "root"}));
}

// Physical lengths go through inches: 10mm / 25.4 * 75 is 29.5276 px, and 72pt, 6pc and 2.54cm are
// each one inch. The result is then expressed in the units asked for, where dpi cancels out: 10mm
// in mm is 10 and 1in in pt is 72, whatever the dpi.
TEST(SvgReader, UnitsOfTheDocumentSize) {
    struct Case {
        const char* width;
        const char* units;
        float dpi;
        float expected;
    };
    const Case cases[] = {
        {"10mm", "px", 75, 29.527559f},
        {"1in", "px", 75, 75},
        {"72pt", "px", 75, 75},
        {"6pc", "px", 75, 75},
        {"2.54cm", "px", 96, 96},
        {"100px", "px", 75, 100},
        {"100", "px", 75, 100},
        {"10mm", "mm", 75, 10},
        {"1in", "pt", 96, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " in " + c.units);
        Image image = parse(std::string("<svg width='") + c.width + "' height='" + c.width +
                                "'><rect width='1' height='1'/></svg>",
                            c.units, c.dpi);
        ASSERT_NE(image, nullptr);
        EXPECT_NEAR(image->width, c.expected, 1e-4);
        EXPECT_NEAR(image->height, c.expected, 1e-4);
    }
}

// Without preserveAspectRatio a viewBox is scaled evenly to fit and centred in the space left
// over. Coordinates and stroke widths are scaled alike.
TEST(SvgReader, ViewBoxMapsOntoTheSize) {
    // 20 mm at 75 dpi over 200 user units: one unit is 59.055118 / 200 px.
    Image mm = parse("<svg width='20mm' height='10mm' viewBox='0 0 200 100'>"
                     "<rect x='100' y='50' width='100' height='50' stroke='red' "
                     "stroke-width='2'/></svg>");
    ASSERT_NE(mm, nullptr);
    ASSERT_NE(mm->shapes, nullptr);
    EXPECT_NEAR(mm->width, 59.055118, 1e-4);
    EXPECT_NEAR(mm->height, 29.527559, 1e-4);
    // 100 units * 0.29527559 is 29.5276, both for the left edge and for the bottom edge at 50 +
    // 50. The bounds follow the outline and are not widened by the stroke.
    EXPECT_NEAR(mm->shapes->bounds[0], 29.527559, 1e-4);
    EXPECT_NEAR(mm->shapes->bounds[3], 29.527559, 1e-4);
    EXPECT_NEAR(mm->shapes->strokeWidth, 2 * 59.055118 / 200, 1e-5);

    struct Case {
        const char* svg;
        float width, height;
        float x, y; // where the user point (60, 60) lands
    };
    // In the first row the scale is 2, so 60 lands at (60 - 10) * 2 = 100. A missing or 100% size
    // comes from the viewBox, and width 60 alone over 120 x 60 gives height 30. A 100 x 50 box in
    // a 100 x 100 picture keeps scale 1 and leaves 50 over, so centring adds 25 and y is 85.
    // "none" stretches y to 120, and xMinYMin adds no offset. A viewBox of zero width is ignored.
    const Case cases[] = {
        {"viewBox='10 10 100 100' width='200' height='200'", 200, 200, 100, 100},
        {"viewBox='0 0 30 40'", 30, 40, 60, 60},
        {"viewBox='0 0 120 60' width='60'", 60, 30, 30, 30},
        {"viewBox='0 0 100 50' width='100' height='100'", 100, 100, 60, 85},
        {"viewBox='0 0 100 50' width='100' height='100' preserveAspectRatio='none'", 100, 100, 60,
         120},
        {"viewBox='0 0 100 50' width='100' height='100' preserveAspectRatio='xMinYMin'", 100, 100,
         60, 60},
        {"viewBox='0 0 0 50' width='10' height='10'", 10, 10, 60, 60},
        {"width='100%' height='100%' viewBox='0 0 80 90'", 80, 90, 60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.svg);
        Image image =
            parse(std::string("<svg ") + c.svg + "><line x1='60' y1='60' x2='61' y2='61'/></svg>");
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->shapes, nullptr);
        EXPECT_NEAR(image->width, c.width, 1e-4);
        EXPECT_NEAR(image->height, c.height, 1e-4);
        EXPECT_NEAR(image->shapes->paths->pts[0], c.x, 1e-4);
        EXPECT_NEAR(image->shapes->paths->pts[1], c.y, 1e-4);
    }
}

// Colours are 0xAABBGGRR, so #102030 becomes 0xFF302010. A test for a channel has to swap red and
// blue compared with the hex text.
TEST(SvgReader, ColoursArePackedRedLowAlphaHigh) {
    struct Case {
        const char* attributes;
        unsigned int fill;
    };
    // Opacities are cut down, 0.25 * 255 = 63.75 to 0x3F, but colour percentages are rounded, 50%
    // to 0x80. Channels are clamped to 0 to 255, so 300 and -5 become 255 and 0. Names match in
    // any case, and a style beats the attribute whichever comes first. Colours that cannot be read
    // come out black.
    const Case cases[] = {
        {"", 0xFF000000},
        {"fill='#f00'", 0xFF0000FF},
        {"fill='#102030'", 0xFF302010},
        {"fill='#ABCDEF'", 0xFFEFCDAB},
        {"fill='rgb(255, 128, 0)'", 0xFF0080FF},
        {"fill='rgb(100%,0%,50%)'", 0xFF8000FF},
        {"fill='rgb(300,-5,0)'", 0xFF0000FF},
        {"fill='orange'", 0xFF00A5FF},
        {"fill='grey'", 0xFF808080},
        {"fill='Navy'", 0xFF800000},
        {"fill='red' fill-opacity='0.5'", 0x7F0000FF},
        {"style='fill:blue;fill-opacity:0.25'", 0x3FFF0000},
        {"style=' fill : lime ; '", 0xFF00FF00},
        {"fill='red' style='fill:lime'", 0xFF00FF00},
        {"style='fill:lime' fill='red'", 0xFF00FF00},
        {"fill='rgba(255,0,0,0.5)'", 0x7F0000FF},
        {"fill='currentColor' color='#00f'", 0xFFFF0000},
        {"fill='bogus'", 0xFF000000},
        {"fill='#12'", 0xFF000000},
        {"fill='rgb(1,2)'", 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        Image image = parseBody(std::string("<rect width='1' height='1' ") + c.attributes + "/>");
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->shapes, nullptr);
        EXPECT_EQ(image->shapes->fill.type, NSVG_PAINT_COLOR);
        // The failure message prints the colour in hex, so that its bytes can be compared with the
        // table.
        EXPECT_EQ(image->shapes->fill.color, c.fill) << std::hex << image->shapes->fill.color;
    }
}

// The four shapes cover the defaults, presentation attributes, a group's opacity, and a style
// string standing behind attributes the reader does not know.
TEST(SvgReader, PaintsAndStrokeAttributes) {
    Image image = parseBody(
        "<rect id='plain' width='1' height='1'/>"
        "<rect id='styled' width='1' height='1' fill='none' stroke='#0f0' stroke-opacity='.5' "
        "opacity='0.25' stroke-width='4' stroke-linejoin='round' stroke-linecap='square' "
        "stroke-miterlimit='10' fill-rule='evenodd'/>"
        "<g opacity='0.5'><rect id='faded' width='1' height='1' opacity='0.5'/></g>"
        "<rect id='long' width='1' height='1' "
        "data-x='1' id2='x' style='stroke-width:2.5mm;stroke-linejoin:bevel;stroke-linecap:round'"
        "/>");
    ASSERT_NE(image, nullptr);
    const NSVGshape* plain = byId(image.get(), "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->stroke.type, NSVG_PAINT_NONE);
    EXPECT_FLOAT_EQ(plain->strokeWidth, 1);
    EXPECT_FLOAT_EQ(plain->opacity, 1);
    EXPECT_FLOAT_EQ(plain->miterLimit, 4);
    EXPECT_EQ(plain->strokeLineJoin, NSVG_JOIN_MITER);
    EXPECT_EQ(plain->strokeLineCap, NSVG_CAP_BUTT);
    EXPECT_EQ(plain->fillRule, NSVG_FILLRULE_NONZERO);
    EXPECT_EQ(plain->flags, NSVG_FLAGS_VISIBLE);

    const NSVGshape* styled = byId(image.get(), "styled");
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->fill.type, NSVG_PAINT_NONE);
    EXPECT_EQ(styled->stroke.type, NSVG_PAINT_COLOR);
    // Only stroke-opacity reaches the colour, as alpha 0x7F. The element's opacity of 0.25 stays
    // in its own field.
    EXPECT_EQ(styled->stroke.color, 0x7F00FF00u);
    EXPECT_FLOAT_EQ(styled->opacity, 0.25f) << "opacity stays out of the colours";
    EXPECT_FLOAT_EQ(styled->strokeWidth, 4);
    EXPECT_EQ(styled->strokeLineJoin, NSVG_JOIN_ROUND);
    EXPECT_EQ(styled->strokeLineCap, NSVG_CAP_SQUARE);
    EXPECT_FLOAT_EQ(styled->miterLimit, 10);
    EXPECT_EQ(styled->fillRule, NSVG_FILLRULE_EVENODD);

    const NSVGshape* faded = byId(image.get(), "faded");
    ASSERT_NE(faded, nullptr);
    EXPECT_FLOAT_EQ(faded->opacity, 0.25f) << "a group's opacity multiplies its children's";

    const NSVGshape* styledByStyle = byId(image.get(), "long");
    ASSERT_NE(styledByStyle, nullptr);
    // 2.5 mm are converted at 75 dpi, giving about 7.38. The unknown data-x and id2 in front must
    // neither stop the reading nor change the id.
    EXPECT_NEAR(styledByStyle->strokeWidth, 2.5 / 25.4 * 75, 1e-4);
    EXPECT_EQ(styledByStyle->strokeLineJoin, NSVG_JOIN_BEVEL);
    EXPECT_EQ(styledByStyle->strokeLineCap, NSVG_CAP_ROUND);
}

// The path is scaled by 2, so dash lengths and offsets come out doubled.
TEST(SvgReader, StrokeDashes) {
    struct Case {
        const char* attributes;
        std::vector<float> dashes;
        float offset;
    };
    // Negative lengths lose their sign, but a negative offset keeps it. At most eight dashes are
    // kept, so the list of ten ends at 8 * 2 = 16. Lengths that add up to zero give a solid line,
    // and one unreadable entry drops the whole list.
    const Case cases[] = {
        {"", {}, 0},
        {"stroke-dasharray='4 2' stroke-dashoffset='1'", {8, 4}, 2},
        {"stroke-dasharray='1,-2, 3' stroke-dashoffset='-1'", {2, 4, 6}, -2},
        {"style='stroke-dasharray:1mm'", {2 / 25.4f * 75}, 0},
        {"stroke-dasharray='1 2 3 4 5 6 7 8 9 10'", {2, 4, 6, 8, 10, 12, 14, 16}, 0},
        {"stroke-dasharray='0 0'", {}, 0},
        {"stroke-dasharray='none'", {}, 0},
        {"stroke-dasharray='4 x'", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        Image image = parseBody(std::string("<path transform='scale(2)' d='M0 0L9 0' ") +
                                c.attributes + "/>");
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->shapes, nullptr);
        const NSVGshape* shape = image->shapes;
        // strokeDashCount is a char, so the expected size is cast to match. The ASSERT keeps the
        // loop from reading entries that were never set.
        ASSERT_EQ(shape->strokeDashCount, char(c.dashes.size()));
        for (size_t i = 0; i < c.dashes.size(); ++i)
            EXPECT_NEAR(shape->strokeDashArray[i], c.dashes[i], 1e-4) << i;
        EXPECT_FLOAT_EQ(shape->strokeDashOffset, c.offset);
    }
}

// Hidden shapes stay in the list and only lose the flag, so a renderer has to check it.
// display='none' on a group holds for its children even if they say inline, whereas a child can
// undo an inherited visibility='hidden'.
TEST(SvgReader, HiddenShapesLoseTheVisibleFlag) {
    Image image = parseBody(
        "<rect id='shown' width='1' height='1'/>"
        "<rect id='none' width='1' height='1' display='none'/>"
        "<rect id='styled' width='1' height='1' style='display:none'/>"
        "<rect id='hidden' width='1' height='1' visibility='hidden'/>"
        "<g style='display:none'><rect id='inNone' width='1' height='1' display='inline'/></g>"
        "<g visibility='hidden'><rect id='inHidden' width='1' height='1'/>"
        "  <rect id='back' width='1' height='1' visibility='visible'/></g>");
    ASSERT_NE(image, nullptr);
    struct Case {
        const char* id;
        unsigned char flags;
    };
    const Case cases[] = {{"shown", NSVG_FLAGS_VISIBLE},
                          {"none", 0},
                          {"styled", 0},
                          {"hidden", 0},
                          {"inNone", 0},
                          {"inHidden", 0},
                          {"back", NSVG_FLAGS_VISIBLE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const NSVGshape* shape = byId(image.get(), c.id);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->flags, c.flags);
    }
}

// Gradients are looked up by id after they may have been used, can take their stops from another
// through href, and end up with their own data for each paint.
TEST(SvgReader, GradientPaints) {
    Image image = parseBody(
        "<rect id='early' x='10' width='20' height='10' fill='url(#lg)'/>"
        "<defs>"
        "  <linearGradient id='lg'>"
        "    <stop offset='0' stop-color='#f00'/>"
        "    <stop offset='100%' style='stop-color:#00f;stop-opacity:0.5'/>"
        "  </linearGradient>"
        "  <linearGradient id='user' href='#lg' gradientUnits='userSpaceOnUse' x1='0' x2='100'/>"
        "  <radialGradient id='rg'><stop offset='0.3' stop-color='white'/></radialGradient>"
        "  <radialGradient id='empty'/>"
        "  <rect id='inDefs' width='5' height='5'/>"
        "</defs>"
        "<rect id='onUser' width='100' height='10' fill='url(#user)' stroke='url(#rg)'/>"
        "<rect id='missing' width='1' height='1' fill='url(#nothing)' stroke='url(#empty)'/>"
        "<rect id='faded' width='1' height='1' fill='url(#lg)' fill-opacity='0.5'/>");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(byId(image.get(), "inDefs"), nullptr) << "shapes in defs are not drawn";

    const NSVGshape* early = byId(image.get(), "early");
    ASSERT_NE(early, nullptr);
    ASSERT_EQ(early->fill.type, NSVG_PAINT_LINEAR_GRADIENT) << "a gradient defined later";
    const NSVGgradient* g = early->fill.gradient;
    ASSERT_EQ(g->nstops, 2);
    EXPECT_EQ(g->stops[0].color, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(g->stops[0].offset, 0);
    // The second stop's opacity comes from its style: blue with alpha 0x7F. Its offset of 100%
    // reads as 1.
    EXPECT_EQ(g->stops[1].color, 0x7FFF0000u);
    EXPECT_FLOAT_EQ(g->stops[1].offset, 1);
    // The bounding box's middle is halfway along the gradient.
    float t = g->xform[1] * 20 + g->xform[3] * 5 + g->xform[5];
    // xform maps user coordinates to gradient space, whose y is the position along a linear
    // gradient. The rect spans x from 10 to 30 and y from 0 to 10, so its middle is (20, 5).
    EXPECT_NEAR(t, 0.5, 1e-5);

    const NSVGshape* user = byId(image.get(), "onUser");
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
    EXPECT_EQ(user->fill.gradient->nstops, 2) << "stops come through href";
    t = user->fill.gradient->xform[1] * 25 + user->fill.gradient->xform[5];
    // userSpaceOnUse measures x1 and x2 in user units and not against the rect, so x = 25 on the
    // way from 0 to 100 is a quarter.
    EXPECT_NEAR(t, 0.25, 1e-5);
    ASSERT_EQ(user->stroke.type, NSVG_PAINT_RADIAL_GRADIENT);
    ASSERT_EQ(user->stroke.gradient->nstops, 1);
    EXPECT_EQ(user->stroke.gradient->stops[0].color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(user->stroke.gradient->stops[0].offset, 0.3f);

    const NSVGshape* missing = byId(image.get(), "missing");
    ASSERT_NE(missing, nullptr);
    // A reference to an id that does not exist and a gradient without stops both end as no paint,
    // not as black.
    EXPECT_EQ(missing->fill.type, NSVG_PAINT_NONE);
    EXPECT_EQ(missing->stroke.type, NSVG_PAINT_NONE);

    const NSVGshape* faded = byId(image.get(), "faded");
    ASSERT_NE(faded, nullptr);
    ASSERT_EQ(faded->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
    // fill-opacity is worked into the stops' alpha. This rect uses the same gradient as "early",
    // whose first stop stays opaque, so the stops cannot be shared between shapes.
    EXPECT_EQ(faded->fill.gradient->stops[0].color, 0x7F0000FFu);
}

// Elements of other names are passed through: their own attributes count for nothing, their
// shapes are drawn in the parent's place. Names are matched with their prefixes.
TEST(SvgReader, OtherElementsPassTheirShapesThrough) {
    Image image = parse(
        "<?xml version='1.0'?>"
        "<!DOCTYPE svg [<!ENTITY red '#f00'>]>"
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='x' width='10' height='10'>"
        "  <metadata><rect id='m' width='1' height='1'/></metadata>"
        "  <clipPath id='clip' fill='red'><circle id='c' r='1'/></clipPath>"
        "  <a transform='translate(5,0)'><rect id='a' width='1' height='1'/></a>"
        "  <switch><rect id='s1' width='1' height='1'/><rect id='s2' width='1' height='1'/>"
        "  </switch>"
        "  <symbol id='sym'><ellipse id='e' rx='1' ry='2'/></symbol>"
        "  <inkscape:layer><rect id='i' width='1' height='1'/></inkscape:layer>"
        "  <text>hello<rect id='t' width='1' height='1'/></text>"
        "  <defs><clipPath><rect id='inDefs' width='1' height='1'/></clipPath></defs>"
        "  <svg:rect id='prefixed' width='1' height='1' fill='&red;'/>"
        "  <g fill='&red;'><mask><rect id='kept' width='1' height='1' inkscape:label='x'/>"
        "  </mask></g>"
        "</svg>");
    ASSERT_NE(image, nullptr);
    std::vector<std::string> ids;
    for (const NSVGshape* s : shapesOf(image.get()))
        ids.push_back(s->id);
    // Three things are missing here on purpose: "prefixed", because svg:rect is not the name rect;
    // "inDefs", because defs hides its shapes even through a clipPath; and whatever is not a
    // shape. Both children of the switch are drawn, as is the rect in the metadata.
    EXPECT_EQ(ids, (std::vector<std::string>{"m", "c", "a", "s1", "s2", "e", "i", "t", "kept"}));
    const NSVGshape* circle = byId(image.get(), "c");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->fill.color, 0xFF000000u) << "the clipPath's own fill counts for nothing";
    const NSVGshape* a = byId(image.get(), "a");
    ASSERT_NE(a, nullptr);
    // With the translate applied the left edge would be 5.
    EXPECT_FLOAT_EQ(a->bounds[0], 0) << "the link's own transform counts for nothing";
    const NSVGshape* kept = byId(image.get(), "kept");
    ASSERT_NE(kept, nullptr);
    // The fill is written as &red;, so this also shows that an entity declared in the DOCTYPE is
    // replaced inside an attribute.
    EXPECT_EQ(kept->fill.color, 0xFF0000FFu) << "the group's fill reaches through the mask";
}

TEST(SvgReader, LongIdsAreCutToTheField) {
    std::string id(100, 'x');
    Image image = parseBody("<rect id='" + id + "' width='1' height='1'/>");
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->shapes, nullptr);
    // 63 characters and a terminator fill the field. Building a string from it also relies on that
    // terminator being there.
    EXPECT_EQ(std::string(image->shapes->id), id.substr(0, 63));
}

// As in Rack, only a text that cannot be read at all gives null: the image widget shows what
// Rack shows for every other file.
TEST(SvgReader, DocumentsThatAreNotSvgGiveAnEmptyPicture) {
    struct Case {
        const char* name;
        const char* text;
        size_t shapes;
        float width;
    };
    // Only a root named svg counts, and an svg inside html is not looked for. A second root is
    // ignored, so the width stays 10. Where the text breaks off, the elements completed so far are
    // kept and the half-written rect is dropped. At the mismatched closing tag reading ends, so
    // the later rect is lost but the size stays.
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"blank", "   \n", 0, 0},
        {"not xml", "this is not xml", 0, 0},
        {"not svg", "<html><svg/><rect width='1' height='1'/></html>", 0, 0},
        {"foreign root", "<x:svg xmlns:x='y'/>", 0, 0},
        {"two roots", "<svg width='10'/><svg/>", 0, 10},
        {"truncated", "<svg width='10'><rect width='1' height='1'/>", 1, 10},
        {"cut in a tag", "<svg width='10'><rect width='1' height='1'/><rect width=", 1, 10},
        {"mismatched", "<svg width='10'><g></svg><rect width='1' height='1'/>", 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = parse(c.text);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(shapesOf(image.get()).size(), c.shapes);
        EXPECT_FLOAT_EQ(image->width, c.width);
    }
    // A null text is the case that gives null. Deleting a null image must do nothing.
    EXPECT_EQ(nsvgParse(nullptr, "px", 75), nullptr);
    nsvgDelete(nullptr);
}

// Three depths tell three behaviours apart: 100 groups are read in full, 1000 lose their innermost
// shape, and 20000 end the reading.
TEST(SvgReader, DeepNestingIsCapped) {
    // Puts one rect inside the given number of groups and a second, "after", behind them, so a
    // test can see whether reading recovers once the groups are closed.
    auto nested = [](int levels) {
        std::string text = "<svg>";
        for (int i = 0; i < levels; ++i)
            text += "<g>";
        text += "<rect width='1' height='1'/>";
        for (int i = 0; i < levels; ++i)
            text += "</g>";
        return text + "<rect id='after' width='2' height='2'/></svg>";
    };
    Image shallow = parse(nested(100));
    ASSERT_NE(shallow, nullptr);
    EXPECT_EQ(shapesOf(shallow.get()).size(), 2u);

    Image deep = parse(nested(1000));
    ASSERT_NE(deep, nullptr);
    auto shapes = shapesOf(deep.get());
    ASSERT_EQ(shapes.size(), 1u) << "elements below the depth limit are ignored";
    // Finding "after" shows that the closing tags of ignored groups are still counted, which
    // brings the reader back to the root's level.
    EXPECT_STREQ(shapes[0]->id, "after");

    Image refused = parse(nested(20000));
    ASSERT_NE(refused, nullptr);
    // Here even "after" is missing, as reading never gets that far, but the caller still receives
    // an image and not null.
    EXPECT_EQ(refused->shapes, nullptr) << "reading stops far below the limit";
}

// The largest float is about 3.4e38. 1e39 is past it and reads as 0, 1e-50 is too small and still
// leaves a usable path, and 1e30 scaled by 1e30 overflows only after the transform, so that shape
// is dropped. The rect with nan and inf makes no shape either.
TEST(SvgReader, NumbersOutOfRangeNeverReachThePicture) {
    Image image = parseBody("<path id='huge' d='M0 0L1e39 5'/>"
                            "<path id='overflow' transform='scale(1e30)' d='M0 0L1e30 0'/>"
                            "<path id='tiny' d='M0 0L1e-50 5'/>"
                            "<rect id='nan' width='nan' height='inf'/>");
    ASSERT_NE(image, nullptr);
    auto shapes = shapesOf(image.get());
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_STREQ(shapes[0]->id, "huge");
    // Float 6 is the x of the line's end point, the number written as 1e39.
    EXPECT_FLOAT_EQ(shapes[0]->paths->pts[6], 0) << "a number beyond float range reads as 0";
    EXPECT_STREQ(shapes[1]->id, "tiny");
    for (const NSVGshape* s : shapes)
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(std::isfinite(s->bounds[i])) << s->id;
}

// Calls nsvgParse directly, because the parse helper keeps its copy to itself and nothing could be
// compared afterwards.
TEST(SvgReader, InputIsNotModified) {
    const std::string text = "<svg width='10' height='10'><path d='M0 0L5 5' "
                             "style='fill:red;stroke:blue'/></svg>";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    Image image(nsvgParse(buffer.data(), "px", 75), &nsvgDelete);
    ASSERT_NE(image, nullptr);
    // The string is built up to the first null byte, so a reader that ended tokens by writing
    // terminators into the buffer would show up as a shorter text.
    EXPECT_EQ(std::string(buffer.data()), text);
}

TEST(SvgReader, ReadsFiles) {
    const std::string fixtures = VELLORA_FIXTURES_DIR;
    Image panel(nsvgParseFromFile((fixtures + "/svg-panel.svg").c_str(), "px", 75), &nsvgDelete);
    ASSERT_NE(panel, nullptr);
    // 30.48 mm are 1.2 inches, which makes 90 px at 75 dpi.
    EXPECT_NEAR(panel->width, 30.48 / 25.4 * 75, 1e-3);
    EXPECT_NEAR(panel->height, 128.5 / 25.4 * 75, 1e-3);
    auto shapes = shapesOf(panel.get());
    // The checks below index shapes 1 to 3, so the count has to hold before they run.
    ASSERT_EQ(shapes.size(), 4u) << "the rectangle in the metadata too";
    EXPECT_EQ(shapes[1]->fill.color, 0xFFE6E6E6u);
    EXPECT_NEAR(shapes[1]->bounds[2], panel->width, 1e-3);
    EXPECT_EQ(shapes[2]->stroke.color, 0xFF333333u);
    EXPECT_EQ(shapes[3]->fill.type, NSVG_PAINT_LINEAR_GRADIENT);

    Image empty(nsvgParseFromFile((fixtures + "/svg-empty.svg").c_str(), "px", 75), &nsvgDelete);
    ASSERT_NE(empty, nullptr);
    // A file that can be read but holds nothing to draw gives an empty picture; a missing file, a
    // folder and a null path give null.
    EXPECT_EQ(empty->shapes, nullptr);
    EXPECT_EQ(nsvgParseFromFile((fixtures + "/svg-missing.svg").c_str(), "px", 75), nullptr);
    EXPECT_EQ(nsvgParseFromFile(fixtures.c_str(), "px", 75), nullptr) << "a folder";
    EXPECT_EQ(nsvgParseFromFile(nullptr, "px", 75), nullptr);
}

TEST(SvgReader, ReadsFilesLargerThanOneChunk) {
    // Well over the reader's 64 KiB chunks, so that elements straddle chunk borders.
    const std::string path = std::string(VELLORA_BINARY_DIR) + "/SvgReaderTest-large.svg";
    // At about 53 characters an element, this makes a file of roughly 260 KB, or four chunks.
    const int count = 5000;
    {
        // The inner block closes the stream, which flushes it, before the reader opens the same
        // file.
        std::ofstream out(path, std::ios::binary);
        out << "<svg width='10' height='10'>";
        for (int i = 0; i < count; ++i)
            out << "<rect x='" << i << "' width='1' height='1' fill='#123456'/>\n";
        out << "</svg>";
    }
    Image image(nsvgParseFromFile(path.c_str(), "px", 75), &nsvgDelete);
    ASSERT_NE(image, nullptr);
    auto shapes = shapesOf(image.get());
    ASSERT_EQ(shapes.size(), size_t(count));
    // The rects are numbered by x, so the last one at 4999 shows that the order held as well as
    // the count.
    EXPECT_FLOAT_EQ(shapes.back()->bounds[0], count - 1);

    {
        // Writes the same file again without the closing svg tag. The elements are complete, so
        // all of them must survive the sudden end, across chunk borders too.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "<svg width='10' height='10'>";
        for (int i = 0; i < count; ++i)
            out << "<rect x='" << i << "' width='1' height='1'/>\n";
    }
    Image truncated(nsvgParseFromFile(path.c_str(), "px", 75), &nsvgDelete);
    ASSERT_NE(truncated, nullptr);
    EXPECT_EQ(shapesOf(truncated.get()).size(), size_t(count)) << "truncated";
    std::remove(path.c_str());
}

TEST(SvgReader, DuplicatesAPath) {
    Image image = parseBody("<path d='M0 0L10 0L10 10z M20 20L30 30'/>");
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->shapes, nullptr);
    // Paths are listed last drawn first, so next is the closed triangle and not the line: two
    // drawn edges and the closing one, 10 points.
    NSVGpath* original = image->shapes->paths->next;
    NSVGpath* copy = nsvgDuplicatePath(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->closed, original->closed);
    ASSERT_EQ(copy->npts, original->npts);
    // The points must be a separate allocation, or freeing the copy would take the original's
    // points with it.
    EXPECT_NE(copy->pts, original->pts);
    EXPECT_TRUE(std::equal(copy->pts, copy->pts + copy->npts * 2, original->pts));
    EXPECT_TRUE(std::equal(copy->bounds, copy->bounds + 4, original->bounds));
    // The copy belongs to the caller and is not part of the image, so nsvgDelete will not release
    // it. The points go first, because their pointer is kept in the struct.
    std::free(copy->pts);
    std::free(copy);
    EXPECT_EQ(nsvgDuplicatePath(nullptr), nullptr);
}

} // namespace
