#pragma once

#include <common.hpp>

#include <algorithm>

namespace rack {
namespace math {

/** Limits x to [a, b]; b wins when a > b. */
inline int clamp(int x, int a, int b) {
    return std::max(std::min(x, b), a);
}

/** Limits x to [a, b]; b wins when a > b. */
inline float clamp(float x, float a, float b) {
    return std::fmax(std::fmin(x, b), a);
}

/** Limits x to the range between a and b, whichever is larger. */
inline int clampSafe(int x, int a, int b) {
    return (a <= b) ? clamp(x, a, b) : clamp(x, b, a);
}

/** Limits x to the range between a and b, whichever is larger. */
inline float clampSafe(float x, float a, float b) {
    return (a <= b) ? clamp(x, a, b) : clamp(x, b, a);
}

/** -0 becomes 0; every other value stays. */
inline float normalizeZero(float x) {
    return x + 0.f;
}

/** Whether a and b are at most epsilon apart. */
inline bool isNear(float a, float b, float epsilon = 1e-6f) {
    return std::fabs(a - b) <= epsilon;
}

/** Maps x from [xMin, xMax] to [yMin, yMax]. */
inline float rescale(float x, float xMin, float xMax, float yMin, float yMax) {
    return yMin + (x - xMin) / (xMax - xMin) * (yMax - yMin);
}

/** a at p = 0, b at p = 1. */
inline float crossfade(float a, float b, float p) {
    return a + (b - a) * p;
}

struct Rect;

/** A point or a size, in panel units (75 per inch) unless said otherwise. */
struct Vec {
    float x = 0.f;
    float y = 0.f;

    Vec() {}
    Vec(float x, float y) : x(x), y(y) {}

    Vec neg() const { return Vec(-x, -y); }
    Vec plus(Vec b) const { return Vec(x + b.x, y + b.y); }
    Vec minus(Vec b) const { return Vec(x - b.x, y - b.y); }
    Vec mult(float s) const { return Vec(x * s, y * s); }
    Vec mult(Vec b) const { return Vec(x * b.x, y * b.y); }
    Vec div(float s) const { return Vec(x / s, y / s); }
    Vec div(Vec b) const { return Vec(x / b.x, y / b.y); }
    float dot(Vec b) const { return x * b.x + y * b.y; }
    float arg() const { return std::atan2(y, x); }
    float norm() const { return std::hypot(x, y); }
    Vec normalize() const { return div(norm()); }
    float square() const { return x * x + y * y; }
    /** Counterclockwise, in radians. Not const, as in Rack. */
    Vec rotate(float angle) {
        float s = std::sin(angle);
        float c = std::cos(angle);
        return Vec(x * c - y * s, x * s + y * c);
    }
    Vec flip() const { return Vec(y, x); }
    Vec min(Vec b) const { return Vec(std::fmin(x, b.x), std::fmin(y, b.y)); }
    Vec max(Vec b) const { return Vec(std::fmax(x, b.x), std::fmax(y, b.y)); }
    Vec abs() const { return Vec(std::fabs(x), std::fabs(y)); }
    Vec round() const { return Vec(std::round(x), std::round(y)); }
    Vec floor() const { return Vec(std::floor(x), std::floor(y)); }
    Vec ceil() const { return Vec(std::ceil(x), std::ceil(y)); }
    bool isEqual(Vec b) const { return x == b.x && y == b.y; }
    bool isZero() const { return x == 0.f && y == 0.f; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
    Vec clamp(Rect bound) const;
    Vec clampSafe(Rect bound) const;
    /** Not const, as in Rack. */
    Vec crossfade(Vec b, float p) { return plus(b.minus(*this).mult(p)); }
};

/** A rectangle: its top-left corner and its size. */
struct Rect {
    Vec pos;
    Vec size;

    Rect() {}
    Rect(Vec pos, Vec size) : pos(pos), size(size) {}
    Rect(float posX, float posY, float sizeX, float sizeY)
        : pos(Vec(posX, posY)), size(Vec(sizeX, sizeY)) {}
    static Rect fromMinMax(Vec a, Vec b) { return Rect(a, b.minus(a)); }

    bool isEqual(Rect r) const { return pos.isEqual(r.pos) && size.isEqual(r.size); }
    /** The left and top edges belong to the rectangle, the right and bottom edges don't. */
    bool isContaining(Vec v) const {
        return pos.x <= v.x && v.x < pos.x + size.x && pos.y <= v.y && v.y < pos.y + size.y;
    }
    bool isContaining(Rect r) const {
        return pos.x <= r.pos.x && r.pos.x + r.size.x <= pos.x + size.x && pos.y <= r.pos.y &&
               r.pos.y + r.size.y <= pos.y + size.y;
    }
    bool isIntersecting(Rect r) const {
        return r.pos.x + r.size.x > pos.x && r.pos.x < pos.x + size.x &&
               r.pos.y + r.size.y > pos.y && r.pos.y < pos.y + size.y;
    }
    DEPRECATED bool contains(Vec v) const { return isContaining(v); }
    DEPRECATED bool contains(Rect r) const { return isContaining(r); }
    DEPRECATED bool intersects(Rect r) const { return isIntersecting(r); }
    float getRight() const { return pos.x + size.x; }
    float getBottom() const { return pos.y + size.y; }
    Vec getCenter() const { return pos.plus(size.mult(0.5f)); }
    Vec getTopLeft() const { return pos; }
    Vec getTopRight() const { return pos.plus(Vec(size.x, 0.f)); }
    Vec getBottomLeft() const { return pos.plus(Vec(0.f, size.y)); }
    Vec getBottomRight() const { return pos.plus(size); }
    /** The edges limited to bound's, each kept inside it. */
    Rect clamp(Rect bound) const {
        Rect r;
        r.pos.x = math::clampSafe(pos.x, bound.pos.x, bound.pos.x + bound.size.x);
        r.pos.y = math::clampSafe(pos.y, bound.pos.y, bound.pos.y + bound.size.y);
        r.size.x = math::clamp(pos.x + size.x, bound.pos.x, bound.pos.x + bound.size.x) - r.pos.x;
        r.size.y = math::clamp(pos.y + size.y, bound.pos.y, bound.pos.y + bound.size.y) - r.pos.y;
        return r;
    }
    /** Moved, not resized, to fit inside bound. */
    Rect nudge(Rect bound) const {
        Rect r;
        r.size = size;
        r.pos.x = math::clampSafe(pos.x, bound.pos.x, bound.pos.x + bound.size.x - size.x);
        r.pos.y = math::clampSafe(pos.y, bound.pos.y, bound.pos.y + bound.size.y - size.y);
        return r;
    }
    /** The part of this rectangle inside r. Rectangles that do not overlap give a negative size
     * (the gap between them), as in Rack. */
    Rect intersect(Rect r) const {
        Vec a = pos.max(r.pos);
        Vec b = pos.plus(size).min(r.pos.plus(r.size));
        return Rect(a, b.minus(a));
    }
    /** The smallest rectangle holding both. */
    Rect expand(Rect r) const {
        Vec a = pos.min(r.pos);
        Vec b = pos.plus(size).max(r.pos.plus(r.size));
        return fromMinMax(a, b);
    }
    Rect zeroPos() const { return Rect(Vec(), size); }
    /** Each edge moved outward by delta; a negative delta shrinks. */
    Rect grow(Vec delta) const { return Rect(pos.minus(delta), size.plus(delta.mult(2.f))); }
};

inline Vec Vec::clamp(Rect bound) const {
    return Vec(math::clamp(x, bound.pos.x, bound.pos.x + bound.size.x),
               math::clamp(y, bound.pos.y, bound.pos.y + bound.size.y));
}

inline Vec Vec::clampSafe(Rect bound) const {
    return Vec(math::clampSafe(x, bound.pos.x, bound.pos.x + bound.size.x),
               math::clampSafe(y, bound.pos.y, bound.pos.y + bound.size.y));
}

} // namespace math
} // namespace rack

/** Expands a Vec into x, y arguments. */
#define VEC_ARGS(v) (v).x, (v).y
/** Expands a Rect into x, y, width, height arguments, as NanoVG's rectangle calls take them. */
#define RECT_ARGS(r) (r).pos.x, (r).pos.y, (r).size.x, (r).size.y
