// Feeds arbitrary bytes to the SVG reader as a document and checks the shape of whatever comes
// back: outlines made of whole cubics, finite points inside their bounds, valid paints and ids.
#include <nanosvg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Aborts instead of returning, so the fuzzer stops at the input that broke the invariant; unlike
// assert, it also works in a build with NDEBUG.
void require(bool condition, const char* invariant) {
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

// The count is of floats, not points, so a caller with points passes twice their number.
bool finite(const float* values, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// Bounds are of the curve, so every on-curve point lies inside them.
bool inside(const float* bounds, float x, float y) {
    // The slack grows with the coordinates, as float rounding does: 0.001 at the origin, about 1
    // at x = 1000.
    float slack = 1e-3f * (1 + std::fabs(x) + std::fabs(y));
    return x >= bounds[0] - slack && x <= bounds[2] + slack && y >= bounds[1] - slack &&
           y <= bounds[3] + slack;
}

void checkPaint(const NSVGpaint& paint) {
    require(paint.type >= NSVG_PAINT_NONE && paint.type <= NSVG_PAINT_RADIAL_GRADIENT,
            "paint type is known");
    // The paint keeps its colour and its gradient pointer in one union, so the pointer may be read
    // for the two gradient types alone.
    if (paint.type == NSVG_PAINT_LINEAR_GRADIENT || paint.type == NSVG_PAINT_RADIAL_GRADIENT) {
        const NSVGgradient* g = paint.gradient;
        require(g != nullptr, "a gradient paint has a gradient");
        require(g->nstops >= 1, "a gradient has stops");
        require(finite(g->xform, 6), "gradient transform is finite");
        float previous = 0;
        // Starting from 0 also refuses a negative first offset. Equal neighbours pass, as in 0,
        // 0.5, 0.5, 1.
        for (int i = 0; i < g->nstops; ++i) {
            float offset = g->stops[i].offset;
            require(offset >= previous && offset <= 1, "stop offsets rise within 0..1");
            previous = offset;
        }
    }
}

void checkImage(const NSVGimage* image) {
    require(std::isfinite(image->width) && std::isfinite(image->height), "size is finite");
    for (const NSVGshape* shape = image->shapes; shape; shape = shape->next) {
        require(std::memchr(shape->id, '\0', sizeof(shape->id)) != nullptr, "id is terminated");
        require(shape->paths != nullptr, "a shape has an outline");
        require(finite(shape->bounds, 4), "shape bounds are finite");
        require(std::isfinite(shape->strokeWidth) && shape->strokeWidth >= 0,
                "stroke width is finite");
        require(shape->opacity >= 0 && shape->opacity <= 1, "opacity within 0..1");
        require((shape->flags & ~NSVG_FLAGS_VISIBLE) == 0, "only known flags");
        checkPaint(shape->fill);
        checkPaint(shape->stroke);
        for (const NSVGpath* path = shape->paths; path; path = path->next) {
            // A path is one start point and three more per cubic: 4, 7 or 10 points pass, while 6
            // fail, as (6 - 1) % 3 is 2.
            require(path->npts >= 4 && (path->npts - 1) % 3 == 0, "whole cubic segments");
            require(finite(path->pts, path->npts * 2), "points are finite");
            // Steps from one on-curve point to the next; the two control points between them may
            // lie outside the bounds.
            for (int i = 0; i < path->npts; i += 3) {
                float x = path->pts[i * 2], y = path->pts[i * 2 + 1];
                require(inside(path->bounds, x, y), "path bounds hold the curve");
                require(inside(shape->bounds, x, y), "shape bounds hold the curve");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // nsvgParse wants a mutable string ending in NUL, while the fuzzer's bytes are const and have
    // no terminator, hence the copy.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    std::vector<char> original = text;
    NSVGimage* image = nsvgParse(text.data(), "px", 75);
    require(text == original, "the input is left as it was");
    if (image)
        checkImage(image);
    nsvgDelete(image);
    return 0;
}
