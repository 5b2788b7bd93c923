/*
 * Replays recorded NanoVG drawing commands onto a cairo image, and reads and writes such images as
 * PNG. Path commands are transformed to device pixels as they arrive and gather in the Replayer's
 * path; fill and stroke then hand that path to cairo under an identity matrix, with clip, operator
 * and paint taken from the command's own state. Text bypasses the path: it is laid out afresh and
 * drawn glyph by glyph as masks. Pixels stay in cairo's premultiplied ARGB32 form throughout, and
 * RasterImage::pixel undoes the premultiplication.
 */
#include "TextLayout.hpp"

#include <standin/RasterRenderer.hpp>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace standin {
namespace {

// cairo keeps coordinates in 24.8 fixed point; beyond this they would wrap around.
const double coordinateLimit = 4e6;
// Glyphs larger than this many pixels are not drawn: each would be rasterised whole.
const double maxGlyphPixels = 2048.0;
// Longest side of a rendered image in device pixels, tested after scaling; a larger request gives
// an empty image.
const int maxImageSide = 32767;
// The control-point distance that makes a cubic Bézier approximate a quarter circle.
const float kappa90 = 0.5522847493f;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// A segment's start is implicit: the end of the one before it, or the subpath's start. c1 and c2
// hold values for cubics and are ignored for lines.
struct Segment {
    bool cubic = false;
    Point c1, c2, end;
};

// Points are already in device pixels, so a later change of transform does not move them. The
// default winding makes a subpath solid; NVG_CW marks it as a hole.
struct Subpath {
    Point start;
    std::vector<Segment> segments;
    bool closed = false;
    int winding = NVG_CCW;
};

bool finite(const CommandArgs& args) {
    for (float a : args) {
        if (!std::isfinite(a))
            return false;
    }
    return true;
}

bool finiteMatrix(const cairo_matrix_t& m) {
    return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) &&
           std::isfinite(m.yy) && std::isfinite(m.x0) && std::isfinite(m.y0);
}

// cairo inverts in place, hence the copy. A matrix can be finite and still fail, for instance one
// that scales an axis to zero.
bool invertible(const cairo_matrix_t& m) {
    cairo_matrix_t copy = m;
    return finiteMatrix(m) && cairo_matrix_invert(&copy) == CAIRO_STATUS_SUCCESS;
}

/** The matrix from drawing coordinates under xform to device pixels. */
cairo_matrix_t deviceMatrix(const float* xform, double scale) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, xform[0], xform[1], xform[2], xform[3], xform[4], xform[5]);
    cairo_matrix_t s;
    cairo_matrix_init_scale(&s, scale, scale);
    cairo_matrix_t result;
    // cairo applies the first operand first. With a translation of 10 and a scale of 2, x = 1
    // becomes (1 + 10) * 2 = 22; the other order would give 12 and leave translations unscaled.
    cairo_matrix_multiply(&result, &m, &s);
    return result;
}

// NaN and both infinities become 0, so positive infinity does not count as 1.
double clampUnit(double v) {
    return std::isfinite(v) ? std::min(1.0, std::max(0.0, v)) : 0.0;
}

NVGcolor withAlpha(NVGcolor c, float alpha) {
    for (int i = 0; i < 4; ++i)
        c.rgba[i] = float(clampUnit(c.rgba[i]));
    c.a = float(clampUnit(double(c.a) * alpha));
    return c;
}

NVGcolor mix(const NVGcolor& a, const NVGcolor& b, double t) {
    NVGcolor c;
    for (int i = 0; i < 4; ++i)
        c.rgba[i] = float(a.rgba[i] + (b.rgba[i] - a.rgba[i]) * t);
    return c;
}

void addStop(cairo_pattern_t* pattern, double offset, const NVGcolor& c) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, c.r, c.g, c.b, c.a);
}

// Composite values without a case of their own fall back to ordinary source-over drawing.
cairo_operator_t operatorFor(int composite) {
    switch (composite) {
    case NVG_SOURCE_IN:
        return CAIRO_OPERATOR_IN;
    case NVG_SOURCE_OUT:
        return CAIRO_OPERATOR_OUT;
    case NVG_ATOP:
        return CAIRO_OPERATOR_ATOP;
    case NVG_DESTINATION_OVER:
        return CAIRO_OPERATOR_DEST_OVER;
    case NVG_DESTINATION_IN:
        return CAIRO_OPERATOR_DEST_IN;
    case NVG_DESTINATION_OUT:
        return CAIRO_OPERATOR_DEST_OUT;
    case NVG_DESTINATION_ATOP:
        return CAIRO_OPERATOR_DEST_ATOP;
    case NVG_LIGHTER:
        return CAIRO_OPERATOR_ADD;
    case NVG_COPY:
        return CAIRO_OPERATOR_SOURCE;
    case NVG_XOR:
        return CAIRO_OPERATOR_XOR;
    default:
        return CAIRO_OPERATOR_OVER;
    }
}

using SurfacePtr = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;
using ContextPtr = std::unique_ptr<cairo_t, void (*)(cairo_t*)>;

// Holds the path between commands. Filling and stroking leave it in place, so one path can be
// filled and then stroked; beginPath or beginFrame empties it. The cairo context is borrowed and
// must outlive the object.
class Replayer {
public:
    Replayer(cairo_t* cr, double scale, int width, int height)
        : cr(cr), scale(scale), width(width), height(height) {}

    // Fill and stroke are dispatched before the check on arguments because they draw from the
    // state alone. Path commands with a non-finite argument or matrix are dropped whole, leaving
    // the path as it was.
    void replay(const DrawCommand& command) {
        const CommandName& name = command.name;
        if (name == "beginPath" || name == "beginFrame") {
            path.clear();
            pathHasCommands = false;
            return;
        }
        if (name == "fill")
            return fill(command.state);
        if (name == "stroke")
            return stroke(command.state);
        if (name == "text" || name == "textBox")
            return drawText(command);
        if (name == "pathWinding") {
            // Winding applies to the latest subpath, so it has to follow the shape it marks;
            // before any shape it has no effect. Values other than NVG_CW count as solid.
            if (!path.empty() && !command.args.empty())
                path.back().winding = command.args[0] == float(NVG_CW) ? NVG_CW : NVG_CCW;
            return;
        }
        if (!finite(command.args))
            return;
        // Uses the transform recorded with this very command, so one path can mix points added
        // under different transforms.
        cairo_matrix_t m = deviceMatrix(command.state.xform, scale);
        if (!finiteMatrix(m))
            return;
        addToPath(name, command.args, m);
    }

private:
    cairo_t* cr;
    double scale;
    /** The canvas in device pixels. */
    int width;
    int height;
    std::vector<Subpath> path;
    // Tells arc whether to join what came before. closePath on an empty path sets it without
    // adding a subpath, so arc tests the path as well.
    bool pathHasCommands = false;

    Point device(const cairo_matrix_t& m, float x, float y) const {
        Point p;
        p.x = x;
        p.y = y;
        cairo_matrix_transform_point(&m, &p.x, &p.y);
        p.x = std::max(-coordinateLimit, std::min(coordinateLimit, p.x));
        p.y = std::max(-coordinateLimit, std::min(coordinateLimit, p.y));
        return p;
    }

    bool hasOpenSubpath() const { return !path.empty() && !path.back().closed; }

    // The path must not be empty. After a close the current point is the closed subpath's start,
    // matching where continueFrom begins the next one.
    Point currentPoint() const {
        const Subpath& last = path.back();
        if (last.closed || last.segments.empty())
            return last.start;
        return last.segments.back().end;
    }

    void moveTo(Point p) {
        Subpath subpath;
        subpath.start = p;
        path.push_back(subpath);
    }

    /** Makes sure a segment can be appended: after a close, it starts at the closed start;
     * with no path at all, at first. */
    void continueFrom(Point first) {
        if (path.empty())
            moveTo(first);
        else if (path.back().closed)
            moveTo(path.back().start);
    }

    void lineTo(Point p) {
        // With no path yet, p becomes both start and end, so the subpath begins with a segment of
        // zero length.
        continueFrom(p);
        Segment segment;
        segment.end = p;
        path.back().segments.push_back(segment);
    }

    void bezierTo(Point c1, Point c2, Point p) {
        // An empty path begins at the first control point, since no earlier point exists to start
        // from.
        continueFrom(c1);
        Segment segment;
        segment.cubic = true;
        segment.c1 = c1;
        segment.c2 = c2;
        segment.end = p;
        path.back().segments.push_back(segment);
    }

    void closePath() {
        if (!path.empty())
            path.back().closed = true;
    }

    // Each name is matched together with its argument count, which keeps the indexing within
    // bounds. An unknown name or a wrong count returns early and leaves pathHasCommands unchanged.
    void addToPath(const CommandName& name, const CommandArgs& a, const cairo_matrix_t& m) {
        std::size_t n = a.size();
        if (name == "moveTo" && n == 2) {
            moveTo(device(m, a[0], a[1]));
        } else if (name == "lineTo" && n == 2) {
            lineTo(device(m, a[0], a[1]));
        } else if (name == "bezierTo" && n == 6) {
            bezierTo(device(m, a[0], a[1]), device(m, a[2], a[3]), device(m, a[4], a[5]));
        } else if (name == "quadTo" && n == 4) {
            Point c = device(m, a[0], a[1]);
            Point p = device(m, a[2], a[3]);
            // Raises the quadratic to an equal cubic by putting each control point two thirds of
            // the way from an end to c. For x values 0, 3 and 6 the controls are 2 and 4. Working
            // on device points is valid because affine maps preserve such ratios.
            Point from = path.empty() ? c : currentPoint();
            Point c1, c2;
            c1.x = from.x + 2.0 / 3.0 * (c.x - from.x);
            c1.y = from.y + 2.0 / 3.0 * (c.y - from.y);
            c2.x = p.x + 2.0 / 3.0 * (c.x - p.x);
            c2.y = p.y + 2.0 / 3.0 * (c.y - p.y);
            bezierTo(c1, c2, p);
        } else if (name == "closePath") {
            closePath();
        } else if (name == "arc" && n == 6) {
            arc(m, a[0], a[1], a[2], a[3], a[4], a[5] == float(NVG_CW) ? NVG_CW : NVG_CCW);
        } else if (name == "rect" && n == 4) {
            rect(m, a[0], a[1], a[2], a[3]);
        } else if (name == "roundedRect" && n == 5) {
            roundedRect(m, a[0], a[1], a[2], a[3], a[4]);
        } else if (name == "ellipse" && n == 4) {
            ellipse(m, a[0], a[1], a[2], a[3]);
        } else if (name == "circle" && n == 3) {
            ellipse(m, a[0], a[1], a[2], a[2]);
        } else {
            return;
        }
        pathHasCommands = true;
    }

    void arc(const cairo_matrix_t& m, float cx, float cy, float r, float a0, float a1, int dir) {
        // Sweep as NanoVG does: clockwise (angles growing, y down) or counter-clockwise, at
        // most one full turn.
        const double turn = 2.0 * M_PI;
        // A clockwise arc from 3π/2 to 0 has da = -3π/2, which gains a turn and becomes a quarter
        // turn forward. The counter-clockwise branch mirrors this, so the sign of da ends up
        // matching the direction.
        double da = double(a1) - a0;
        if (dir == NVG_CW) {
            if (std::fabs(da) >= turn)
                da = turn;
            else if (da < 0.0)
                da += turn;
        } else {
            if (std::fabs(da) >= turn)
                da = -turn;
            else if (da > 0.0)
                da -= turn;
        }
        // One cubic covers at most a quarter turn: a sweep of 2 radians gives ceil(1.27) = 2. The
        // lower bound of 1 keeps the division below valid for a sweep of zero.
        int divisions = std::max(1, std::min(4, int(std::ceil(std::fabs(da) / (M_PI * 0.5)))));
        double half = da / divisions * 0.5;
        // Length of the control arms relative to the radius. For a quarter turn, half is π/4 and k
        // is 4/3 * 0.2929 / 0.7071 = 0.5523, the same as kappa90. A zero sweep gives 0/0, which
        // the next test turns into 0.
        double k = std::fabs(4.0 / 3.0 * (1.0 - std::cos(half)) / std::sin(half));
        if (!std::isfinite(k))
            k = 0.0;
        // The tangent below points towards growing angles, so a counter-clockwise arc needs it
        // reversed.
        if (dir != NVG_CW)
            k = -k;
        float px = 0.f, py = 0.f, ptx = 0.f, pty = 0.f;
        for (int i = 0; i <= divisions; ++i) {
            double angle = a0 + da * i / divisions;
            float dx = float(std::cos(angle));
            float dy = float(std::sin(angle));
            float x = cx + dx * r;
            float y = cy + dy * r;
            float tx = float(-dy * r * k);
            float ty = float(dx * r * k);
            // The first point joins the existing path with a line or starts a new one. Each later
            // point closes a cubic whose first arm uses the tangent saved from the previous round
            // and whose second arm uses its own.
            if (i == 0) {
                if (pathHasCommands && !path.empty())
                    lineTo(device(m, x, y));
                else
                    moveTo(device(m, x, y));
            } else {
                bezierTo(device(m, px + ptx, py + pty), device(m, x - tx, y - ty), device(m, x, y));
            }
            px = x;
            py = y;
            ptx = tx;
            pty = ty;
        }
    }

    // Goes down the left side first. With y pointing down, signedArea is then negative for
    // positive sizes, and fill turns the outline round when it is solid.
    void rect(const cairo_matrix_t& m, float x, float y, float w, float h) {
        moveTo(device(m, x, y));
        lineTo(device(m, x, y + h));
        lineTo(device(m, x + w, y + h));
        lineTo(device(m, x + w, y));
        closePath();
    }

    void roundedRect(const cairo_matrix_t& m, float x, float y, float w, float h, float r) {
        if (r < 0.1f)
            return rect(m, x, y, w, h);
        // The radius is held to half of each side, and takes the sign of that side so that corners
        // still point inward. With w = -20 and r = 30, rx is -10.
        float rx = std::min(r, std::fabs(w) * 0.5f) * (w < 0.f ? -1.f : 1.f);
        float ry = std::min(r, std::fabs(h) * 0.5f) * (h < 0.f ? -1.f : 1.f);
        // Distance from a corner of the box to the nearby control points: a radius of 10 gives 10
        // * (1 - 0.5523), about 4.48.
        float ox = rx * (1.f - kappa90);
        float oy = ry * (1.f - kappa90);
        moveTo(device(m, x, y + ry));
        lineTo(device(m, x, y + h - ry));
        bezierTo(device(m, x, y + h - oy), device(m, x + ox, y + h), device(m, x + rx, y + h));
        lineTo(device(m, x + w - rx, y + h));
        bezierTo(device(m, x + w - ox, y + h), device(m, x + w, y + h - oy),
                 device(m, x + w, y + h - ry));
        lineTo(device(m, x + w, y + ry));
        bezierTo(device(m, x + w, y + oy), device(m, x + w - ox, y), device(m, x + w - rx, y));
        lineTo(device(m, x + rx, y));
        bezierTo(device(m, x + ox, y), device(m, x, y + oy), device(m, x, y + ry));
        closePath();
    }

    // Four quarter cubics, starting at the left and passing the bottom, right and top when y
    // points down. A circle comes here with its radius given twice.
    void ellipse(const cairo_matrix_t& m, float cx, float cy, float rx, float ry) {
        float kx = rx * kappa90;
        float ky = ry * kappa90;
        moveTo(device(m, cx - rx, cy));
        bezierTo(device(m, cx - rx, cy + ky), device(m, cx - kx, cy + ry), device(m, cx, cy + ry));
        bezierTo(device(m, cx + kx, cy + ry), device(m, cx + rx, cy + ky), device(m, cx + rx, cy));
        bezierTo(device(m, cx + rx, cy - ky), device(m, cx + kx, cy - ry), device(m, cx, cy - ry));
        bezierTo(device(m, cx - kx, cy - ry), device(m, cx - rx, cy - ky), device(m, cx - rx, cy));
        closePath();
    }

    // Shoelace sum over the segments' end points, with the edge back to the start added even if
    // the subpath is open. The unit square (0,0), (0,1), (1,1), (1,0) gives -1; fill uses just the
    // sign, to learn the direction.
    static double signedArea(const Subpath& subpath) {
        double area = 0.0;
        Point from = subpath.start;
        for (const Segment& s : subpath.segments) {
            area += from.x * s.end.y - s.end.x * from.y;
            from = s.end;
        }
        area += from.x * subpath.start.y - subpath.start.x * from.y;
        return area * 0.5;
    }

    /** Appends a cubic as the lines NanoVG tessellates it into: halved until the control points
     * lie within half a device pixel of the chord together, at most ten times. */
    void flatten(Point p1, Point p2, Point p3, Point p4, int level) {
        if (level > 10)
            return;
        // d2 and d3 are the control points' distances from the chord times the chord's length, so
        // comparing squares avoids a root and a division. On a chord of 10, distances of 0.2 each
        // give 16 < 25 and one line; 0.3 each give 36 and a split. A chord of zero length fails
        // the strict test, so a cubic that loops back to its start is still divided.
        double dx = p4.x - p1.x, dy = p4.y - p1.y;
        double d2 = std::fabs((p2.x - p4.x) * dy - (p2.y - p4.y) * dx);
        double d3 = std::fabs((p3.x - p4.x) * dy - (p3.y - p4.y) * dx);
        if ((d2 + d3) * (d2 + d3) < 0.25 * (dx * dx + dy * dy)) {
            cairo_line_to(cr, p4.x, p4.y);
            return;
        }
        auto mid = [](Point a, Point b) {
            Point m;
            m.x = (a.x + b.x) * 0.5;
            m.y = (a.y + b.y) * 0.5;
            return m;
        };
        Point p12 = mid(p1, p2), p23 = mid(p2, p3), p34 = mid(p3, p4);
        Point p123 = mid(p12, p23), p234 = mid(p23, p34);
        Point p1234 = mid(p123, p234);
        // The first half must come first: each line continues from cairo's current point, which
        // has to be p1 on entry.
        flatten(p1, p12, p123, p1234, level + 1);
        flatten(p1234, p234, p34, p4, level + 1);
    }

    void appendSubpath(const Subpath& subpath, bool reversed) {
        if (!reversed) {
            cairo_move_to(cr, subpath.start.x, subpath.start.y);
            Point from = subpath.start;
            for (const Segment& s : subpath.segments) {
                if (s.cubic)
                    flatten(from, s.c1, s.c2, s.end, 0);
                else
                    cairo_line_to(cr, s.end.x, s.end.y);
                from = s.end;
            }
        } else {
            // Walks the segments backwards, each running from its own end to the end of the one
            // before, or to the start for the first. Cubics swap their control points to keep the
            // same curve.
            const std::vector<Segment>& segments = subpath.segments;
            Point last = segments.empty() ? subpath.start : segments.back().end;
            cairo_move_to(cr, last.x, last.y);
            for (std::size_t i = segments.size(); i-- > 0;) {
                Point to = i > 0 ? segments[i - 1].end : subpath.start;
                const Segment& s = segments[i];
                if (s.cubic)
                    flatten(s.end, s.c2, s.c1, to, 0);
                else
                    cairo_line_to(cr, to.x, to.y);
            }
        }
        if (subpath.closed)
            cairo_close_path(cr);
    }

    /** Clips to the scissor, in device space; false when nothing can show. */
    bool clipToScissor(const DrawState& state) {
        // A negative extent means that no scissor is set. Otherwise the extents are half sizes
        // around the scissor's own origin: 50 and 20 cover 100 by 40 units. All four corners are
        // transformed, so a rotated scissor clips as a rotated box.
        if (state.scissorExtent[0] < 0.f)
            return true;
        cairo_matrix_t m = deviceMatrix(state.scissorXform, scale);
        float ex = state.scissorExtent[0];
        float ey = state.scissorExtent[1];
        Point corners[4] = {device(m, -ex, -ey), device(m, ex, -ey), device(m, ex, ey),
                            device(m, -ex, ey)};
        for (const Point& p : corners) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
        }
        cairo_new_path(cr);
        cairo_move_to(cr, corners[0].x, corners[0].y);
        for (int i = 1; i < 4; ++i)
            cairo_line_to(cr, corners[i].x, corners[i].y);
        cairo_close_path(cr);
        // cairo intersects this with the clip already in force and drops the path, so callers wrap
        // the call in save and restore and build their own path afterwards.
        cairo_clip(cr);
        return true;
    }

    /** Sets the source from a paint whose xform maps paint space to drawing coordinates. */
    void setSource(const NVGpaint& paint, float alpha) {
        NVGcolor inner = withAlpha(paint.innerColor, alpha);
        NVGcolor outer = withAlpha(paint.outerColor, alpha);
        cairo_matrix_t toDevice = deviceMatrix(paint.xform, scale);
        // Compared after alpha is applied, so a gradient whose two ends come out identical is
        // painted as one plain colour. The same fallback covers a matrix that cannot be inverted,
        // which the pattern needs below, and geometry that is not finite.
        bool flat = std::memcmp(inner.rgba, outer.rgba, sizeof inner.rgba) == 0;
        if (flat || !invertible(toDevice) || !std::isfinite(paint.radius) ||
            !std::isfinite(paint.feather) || !std::isfinite(paint.extent[0]) ||
            !std::isfinite(paint.extent[1])) {
            cairo_set_source_rgba(cr, inner.r, inner.g, inner.b, inner.a);
            return;
        }
        // NanoVG's gradients ramp from inner to outer across feather, centred on the edge of a
        // rounded box: a circle for a radial gradient, a far edge for a linear one.
        double near = 0.0, far = 0.0;
        cairo_pattern_t* pattern = nullptr;
        bool radial = paint.radius > 0.f && paint.extent[0] == paint.radius &&
                      paint.extent[1] == paint.radius;
        // The floor keeps near below far, so the ramp has a length and the division for the centre
        // colour is not by zero.
        double feather = std::max(1e-6, double(paint.feather));
        if (radial) {
            near = paint.radius - feather * 0.5;
            far = paint.radius + feather * 0.5;
            // A circle's radius cannot be negative, so the ramp is cut at the centre. With radius
            // 10 and feather 30 it would run from -5 to 25, and the centre takes the colour 5/30
            // of the way to outer.
            if (near < 0.0) {
                pattern = cairo_pattern_create_radial(0.0, 0.0, 0.0, 0.0, 0.0, far);
                addStop(pattern, 0.0, mix(inner, outer, -near / (far - near)));
            } else {
                pattern = cairo_pattern_create_radial(0.0, 0.0, near, 0.0, 0.0, far);
                addStop(pattern, 0.0, inner);
            }
        } else {
            // Runs along y in paint space: an extent of 100 with a feather of 20 ramps from 90 to
            // 110. Padding then continues the end colours on either side.
            near = paint.extent[1] - feather * 0.5;
            far = paint.extent[1] + feather * 0.5;
            pattern = cairo_pattern_create_linear(0.0, near, 0.0, far);
            addStop(pattern, 0.0, inner);
        }
        addStop(pattern, 1.0, outer);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // cairo's pattern matrix maps from user space to the pattern. User space is device space
        // here, because the callers set the identity matrix, so the inverse is what it needs.
        cairo_matrix_t fromDevice = toDevice;
        cairo_matrix_invert(&fromDevice);
        cairo_pattern_set_matrix(pattern, &fromDevice);
        cairo_set_source(cr, pattern);
        // The context holds its own reference to the pattern, so this one can be given up.
        cairo_pattern_destroy(pattern);
    }

    void fill(const DrawState& state) {
        if (path.empty())
            return;
        cairo_save(cr);
        cairo_identity_matrix(cr);
        if (clipToScissor(state)) {
            cairo_new_path(cr);
            // Every subpath is solid unless marked a hole, whichever way it was drawn.
            for (const Subpath& subpath : path) {
                double area = signedArea(subpath);
                bool solid = subpath.winding != NVG_CW;
                // Solids are turned to a positive area and holes to a negative one. Under the
                // winding rule a hole inside a solid sums to 1 - 1 = 0 and stays empty, while two
                // overlapping solids sum to 2 and stay filled.
                appendSubpath(subpath, solid ? area < 0.0 : area > 0.0);
            }
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_set_operator(cr, operatorFor(state.compositeOperation));
            setSource(state.fill, state.alpha);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }

    void stroke(const DrawState& state) {
        const float* t = state.xform;
        // Averages the lengths of the two transformed axes, since cairo is given one width in
        // device pixels. Axis scales of 2 and 4 average 3, so a stroke of 1 on a canvas scale of
        // 1.5 is 4.5 pixels wide.
        double averageScale =
            (std::sqrt(t[0] * t[0] + t[1] * t[1]) + std::sqrt(t[2] * t[2] + t[3] * t[3])) * 0.5;
        double width = state.strokeWidth * averageScale * scale;
        if (path.empty() || !std::isfinite(width) || width <= 0.0)
            return;
        // NanoVG draws a stroke thinner than a pixel one pixel wide, faded by its width squared.
        float coverage = 1.f;
        if (width < 1.0) {
            // A width of 0.5 is drawn one pixel wide at 0.25 of its alpha.
            coverage = float(width * width);
            width = 1.0;
        }
        cairo_save(cr);
        cairo_identity_matrix(cr);
        if (clipToScissor(state)) {
            cairo_new_path(cr);
            for (const Subpath& subpath : path)
                appendSubpath(subpath, false);
            cairo_set_line_width(cr, std::min(width, coordinateLimit));
            cairo_set_line_cap(cr, state.lineCap == NVG_ROUND    ? CAIRO_LINE_CAP_ROUND
                                   : state.lineCap == NVG_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                                 : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, state.lineJoin == NVG_ROUND   ? CAIRO_LINE_JOIN_ROUND
                                    : state.lineJoin == NVG_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                                  : CAIRO_LINE_JOIN_MITER);
            // Otherwise the context keeps its own miter limit; a ratio below 1 has no meaning for
            // a join.
            if (std::isfinite(state.miterLimit) && state.miterLimit >= 1.f)
                cairo_set_miter_limit(cr, state.miterLimit);
            cairo_set_operator(cr, operatorFor(state.compositeOperation));
            setSource(state.stroke, state.alpha * coverage);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }

    /** Lays the text out again at this canvas's pixel scale, as NanoVG lays it out in device
     * pixels, and draws each glyph's coverage bitmap as a quad of its own in the fill's inner
     * colour (NanoVG draws text with the paint's inner colour only). */
    void drawText(const DrawCommand& command) {
        const DrawState& state = command.state;
        cairo_matrix_t m = deviceMatrix(state.xform, scale);
        if (command.rows.empty() || !invertible(m) || !finite(command.args))
            return;
        text::Style style = text::styleOf(state);
        // The canvas's scale acts as Rack's zoom does: part of the transform.
        float zoomed[6];
        for (int i = 0; i < 6; ++i)
            zoomed[i] = float(state.xform[i] * scale);
        float pixelScale = text::fontScale(zoomed);
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // scales.
        if (!(pixelScale > 0.f))
            return;
        const std::string& string = command.text;
        const CommandArgs& a = command.args;
        text::Laid laid =
            command.name == "text"
                ? text::layoutText(style, pixelScale, a[0], a[1], string.data(),
                                   string.data() + string.size())
                : text::layoutTextBox(style, pixelScale, a[0], a[1], a[2], string.data(),
                                      string.data() + string.size());
        if (laid.glyphs.empty() || laid.tenths > maxGlyphPixels * 10.0)
            return;
        // Glyph positions are laid out at pixelScale, so they are divided by it before the drawing
        // matrix is applied. Where the matrix scales by that same factor the two cancel, and one
        // bitmap pixel covers one device pixel.
        cairo_matrix_t toDevice;
        cairo_matrix_init_scale(&toDevice, 1.0 / pixelScale, 1.0 / pixelScale);
        cairo_matrix_multiply(&toDevice, &toDevice, &m);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        if (clipToScissor(state)) {
            cairo_set_operator(cr, operatorFor(state.compositeOperation));
            NVGcolor colour = withAlpha(state.fill.innerColor, state.alpha);
            cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
            // Set after the clip, whose corners are already in device pixels and would otherwise
            // be transformed a second time.
            cairo_set_matrix(cr, &toDevice);
            for (const text::PlacedGlyph& glyph : laid.glyphs)
                drawGlyph(glyph, text::glyphBitmap(style.font, laid.tenths, glyph.index), toDevice);
        }
        cairo_restore(cr);
    }

    void drawGlyph(const text::PlacedGlyph& glyph,
                   const std::shared_ptr<const text::GlyphBitmap>& bitmap,
                   const cairo_matrix_t& toDevice) {
        if (!bitmap)
            return;
        double x0 = glyph.left, y0 = glyph.top;
        double x1 = x0 + bitmap->width, y1 = y0 + bitmap->height;
        double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        // Bounds of the transformed quad, used to skip glyphs off the canvas before their bitmap
        // is copied. A margin of one pixel keeps those whose smoothed edge could still touch it,
        // and NaN bounds fail the combined test too.
        double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
        for (auto& c : corners) {
            cairo_matrix_transform_point(&toDevice, &c[0], &c[1]);
            minX = std::min(minX, c[0]);
            maxX = std::max(maxX, c[0]);
            minY = std::min(minY, c[1]);
            maxY = std::max(maxY, c[1]);
        }
        if (!(maxX >= -1.0 && maxY >= -1.0 && minX <= width + 1.0 && minY <= height + 1.0))
            return;
        // cairo pads A8 rows to its own alignment, 4 bytes, so a glyph 5 pixels wide has a stride
        // of 8. The coverage is packed without padding and is therefore copied row by row.
        int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, bitmap->width);
        std::vector<unsigned char> pixels(std::size_t(stride) * bitmap->height);
        for (int row = 0; row < bitmap->height; ++row)
            std::memcpy(&pixels[std::size_t(row) * stride],
                        &bitmap->coverage[std::size_t(row) * bitmap->width],
                        std::size_t(bitmap->width));
        // cairo borrows this memory instead of copying it, so pixels must outlive the surface.
        // Being declared earlier, it is destroyed after both the mask and the pattern.
        SurfacePtr mask(cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_A8,
                                                            bitmap->width, bitmap->height, stride),
                        cairo_surface_destroy);
        std::unique_ptr<cairo_pattern_t, void (*)(cairo_pattern_t*)> pattern(
            cairo_pattern_create_for_surface(mask.get()), cairo_pattern_destroy);
        // The font atlas is sampled linearly; on whole device pixels that copies the bitmap.
        cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_BILINEAR);
        cairo_matrix_t place;
        // The pattern matrix goes from user space to the bitmap, so moving the bitmap to (x0, y0)
        // takes the negative offset.
        cairo_matrix_init_translate(&place, -x0, -y0);
        cairo_pattern_set_matrix(pattern.get(), &place);
        cairo_mask(cr, pattern.get());
    }
};

/** Copies an ARGB32 surface's pixels into an image. */
RasterImage imageOf(cairo_surface_t* surface) {
    RasterImage image;
    // Finishes any pending drawing before the pixel memory is read directly. Rows are copied one
    // at a time because the surface's stride is in bytes and may exceed the four bytes per pixel
    // kept here.
    cairo_surface_flush(surface);
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    image.pixels.resize(std::size_t(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(&image.pixels[std::size_t(y) * image.width], data + std::size_t(y) * stride,
                    std::size_t(image.width) * 4);
    return image;
}

} // namespace

// Coordinates outside the image read as transparent black, as do pixels with zero alpha, which
// could not be divided. For 0x80400000 the red is 64/128 = 0.5 at an alpha of 128/255; the cap at
// 1 absorbs rounding.
NVGcolor RasterImage::pixel(int x, int y) const {
    NVGcolor colour;
    colour.r = colour.g = colour.b = colour.a = 0.f;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return colour;
    uint32_t p = pixels[std::size_t(y) * width + x];
    float a = float(p >> 24) / 255.f;
    if (a <= 0.f)
        return colour;
    colour.r = std::min(1.f, float((p >> 16) & 0xFF) / 255.f / a);
    colour.g = std::min(1.f, float((p >> 8) & 0xFF) / 255.f / a);
    colour.b = std::min(1.f, float(p & 0xFF) / 255.f / a);
    colour.a = a;
    return colour;
}

RasterImage renderRecording(const std::vector<DrawCommand>& commands, int width, int height,
                            float scale, NVGcolor background) {
    if (width <= 0 || height <= 0 || !std::isfinite(scale) || scale <= 0.f)
        return RasterImage();
    // Rounded up so that a partly covered last pixel is kept: 101 at a scale of 1.5 gives 152. The
    // limit is tested on the doubles, before a huge value could overflow the conversion to int.
    double pixelWidth = std::ceil(double(width) * scale);
    double pixelHeight = std::ceil(double(height) * scale);
    if (pixelWidth > maxImageSide || pixelHeight > maxImageSide)
        return RasterImage();
    SurfacePtr surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pixelWidth), int(pixelHeight)),
        cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return RasterImage();
    {
        // The inner scope releases the context before the surface's pixels are read.
        ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
        NVGcolor bg = withAlpha(background, 1.f);
        // Writes the background as it is, including a transparent one, instead of blending it over
        // the new surface.
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr.get(), bg.r, bg.g, bg.b, bg.a);
        cairo_paint(cr.get());
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
        Replayer replayer(cr.get(), scale, int(pixelWidth), int(pixelHeight));
        for (const DrawCommand& command : commands)
            replayer.replay(command);
    }
    return imageOf(surface.get());
}

// Returns false on failure and fills error if given. The pixel count must match the dimensions
// exactly, because the row copy below indexes by them.
bool writePng(const RasterImage& image, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = path + ": cannot write PNG: " + why;
        return false;
    };
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * image.height)
        return fail("the image is empty");
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height),
                       cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return fail(cairo_status_to_string(cairo_surface_status(surface.get())));
    cairo_surface_flush(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    for (int y = 0; y < image.height; ++y)
        std::memcpy(data + std::size_t(y) * stride, &image.pixels[std::size_t(y) * image.width],
                    std::size_t(image.width) * 4);
    // Tells cairo that the memory was changed behind its back, so that it does not go on using
    // older contents.
    cairo_surface_mark_dirty(surface.get());
    cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        return fail(cairo_status_to_string(status));
    return true;
}

RasterImage readPng(const std::string& path, std::string* error) {
    // On failure cairo returns a surface in an error state rather than null, so the status can be
    // queried straight away.
    SurfacePtr loaded(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
    cairo_status_t status = cairo_surface_status(loaded.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error)
            *error = path + ": cannot read PNG: " + cairo_status_to_string(status);
        return RasterImage();
    }
    // Whatever format cairo chose (RGB24 for an opaque file), hand back ARGB32.
    SurfacePtr argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                               cairo_image_surface_get_width(loaded.get()),
                                               cairo_image_surface_get_height(loaded.get())),
                    cairo_surface_destroy);
    {
        ContextPtr cr(cairo_create(argb.get()), cairo_destroy);
        // Replaces the new surface's pixels with the loaded ones, alpha included, without
        // blending.
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr.get(), loaded.get(), 0.0, 0.0);
        cairo_paint(cr.get());
    }
    return imageOf(argb.get());
}

} // namespace standin
