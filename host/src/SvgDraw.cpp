#include <svg.hpp>

#include <cmath>

namespace rack {

namespace {

constexpr float kRadialGradientRadius = 160.f;

NVGcolor colourOf(unsigned int colour) {
    return nvgRGBA(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff,
                   (colour >> 24) & 0xff);
}

// A gradient's xform takes user space into gradient space, where a linear gradient runs from
// (0, 0) to (0, 1) and a radial one is the unit circle; the paint needs the way back.
bool invert(const float* t, float* inverse) {
    double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[2]) * t[1];
    if (std::fabs(det) < 1e-12)
        return false;
    double invdet = 1.0 / det;
    inverse[0] = static_cast<float>(t[3] * invdet);
    inverse[2] = static_cast<float>(-t[2] * invdet);
    inverse[4] = static_cast<float>((static_cast<double>(t[2]) * t[5] - t[3] * t[4]) * invdet);
    inverse[1] = static_cast<float>(-t[1] * invdet);
    inverse[3] = static_cast<float>(t[0] * invdet);
    inverse[5] = static_cast<float>((static_cast<double>(t[1]) * t[4] - t[0] * t[5]) * invdet);
    return true;
}

void apply(const float* t, float x, float y, float* outX, float* outY) {
    *outX = x * t[0] + y * t[2] + t[4];
    *outY = x * t[1] + y * t[3] + t[5];
}

bool gradientPaint(NVGcontext* vg, const NSVGpaint& p, float alpha, NVGpaint* paint) {
    const NSVGgradient* g = p.gradient;
    float inverse[6];
    if (!g || g->nstops < 1 || !invert(g->xform, inverse))
        return false;
    NVGcolor inner = colourOf(g->stops[0].color);
    NVGcolor outer = colourOf(g->stops[g->nstops - 1].color);
    inner.a *= alpha;
    outer.a *= alpha;
    float sx, sy, ex, ey;
    apply(inverse, 0.f, 0.f, &sx, &sy);
    apply(inverse, 0.f, 1.f, &ex, &ey);
    // Rack draws every radial gradient from its centre out to 160 units, whatever its radius: a
    // picture must look the same here.
    if (p.type == NSVG_PAINT_LINEAR_GRADIENT)
        *paint = nvgLinearGradient(vg, sx, sy, ex, ey, inner, outer);
    else
        *paint = nvgRadialGradient(vg, sx, sy, 0.f, kRadialGradientRadius, inner, outer);
    return true;
}

// Where the ray from (px, py) through (qx, qy) meets the chord from (ax, ay) to (bx, by): true
// when it meets the chord at or past its start and before its end.
bool rayCrossesChord(float px, float py, float qx, float qy, float ax, float ay, float bx,
                     float by) {
    float dx = qx - px, dy = qy - py; // along the ray
    float ex = bx - ax, ey = by - ay; // along the chord
    float denominator = dx * ey - dy * ex;
    if (std::fabs(denominator) < 1e-6f)
        return false;
    float wx = ax - px, wy = ay - py;
    float alongChord = -(dx * wy - dy * wx) / denominator;
    float alongRay = (wx * ey - wy * ex) / denominator;
    return alongChord >= 0.f && alongChord < 1.f && alongRay >= 0.f;
}

// Whether the path is a hole in the shape, judged as Rack judges it: a ray from the path's first
// point, aimed past the top left corner of its bounds, crosses the other paths an odd number of
// times. The other paths count as the straight chords between their segments' ends, closed.
bool isHole(const NSVGshape* shape, const NSVGpath* path) {
    float px = path->pts[0], py = path->pts[1];
    float qx = path->bounds[0] - 1.f, qy = path->bounds[1] - 1.f;
    int crossings = 0;
    for (const NSVGpath* other = shape->paths; other; other = other->next) {
        if (other == path || other->npts < 4)
            continue;
        for (int end = 3; end <= other->npts + 2; end += 3) {
            const float* a = &other->pts[2 * (end - 3)];
            const float* b = end < other->npts ? &other->pts[2 * end] : other->pts;
            if (rayCrossesChord(px, py, qx, qy, a[0], a[1], b[0], b[1]))
                crossings++;
        }
    }
    return crossings % 2 == 1;
}

} // namespace

void svgDraw(NVGcontext* vg, NSVGimage* svg) {
    if (!vg || !svg)
        return;
    for (NSVGshape* shape = svg->shapes; shape; shape = shape->next) {
        if (!(shape->flags & NSVG_FLAGS_VISIBLE))
            continue;
        nvgSave(vg);
        float alpha = shape->opacity;

        nvgBeginPath(vg);
        for (NSVGpath* path = shape->paths; path; path = path->next) {
            if (path->npts < 1)
                continue;
            nvgMoveTo(vg, path->pts[0], path->pts[1]);
            for (int i = 1; i + 2 < path->npts; i += 3) {
                const float* p = &path->pts[2 * i];
                nvgBezierTo(vg, p[0], p[1], p[2], p[3], p[4], p[5]);
            }
            if (path->closed)
                nvgClosePath(vg);
            if (shape->fill.type != NSVG_PAINT_NONE)
                nvgPathWinding(vg, isHole(shape, path) ? NVG_HOLE : NVG_SOLID);
        }

        if (shape->fill.type == NSVG_PAINT_COLOR) {
            NVGcolor colour = colourOf(shape->fill.color);
            colour.a *= alpha;
            nvgFillColor(vg, colour);
            nvgFill(vg);
        } else if (shape->fill.type == NSVG_PAINT_LINEAR_GRADIENT ||
                   shape->fill.type == NSVG_PAINT_RADIAL_GRADIENT) {
            NVGpaint paint;
            if (gradientPaint(vg, shape->fill, alpha, &paint)) {
                nvgFillPaint(vg, paint);
                nvgFill(vg);
            }
        }

        if (shape->stroke.type != NSVG_PAINT_NONE && shape->strokeWidth > 0.f) {
            nvgStrokeWidth(vg, shape->strokeWidth);
            nvgLineCap(vg, shape->strokeLineCap == NSVG_CAP_ROUND    ? NVG_ROUND
                           : shape->strokeLineCap == NSVG_CAP_SQUARE ? NVG_SQUARE
                                                                     : NVG_BUTT);
            nvgLineJoin(vg, shape->strokeLineJoin == NSVG_JOIN_ROUND   ? NVG_ROUND
                            : shape->strokeLineJoin == NSVG_JOIN_BEVEL ? NVG_BEVEL
                                                                       : NVG_MITER);
            if (shape->stroke.type == NSVG_PAINT_COLOR) {
                NVGcolor colour = colourOf(shape->stroke.color);
                colour.a *= alpha;
                nvgStrokeColor(vg, colour);
                nvgStroke(vg);
            } else {
                NVGpaint paint;
                if (gradientPaint(vg, shape->stroke, alpha, &paint)) {
                    nvgStrokePaint(vg, paint);
                    nvgStroke(vg);
                }
            }
        }
        nvgRestore(vg);
    }
}

} // namespace rack
