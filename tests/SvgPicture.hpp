// A plain copy of a parsed SVG picture, so that pictures from two readers with their own NSVG*
// types can be set side by side.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace svgcompare {

struct Stop {
    unsigned int colour;
    float offset;
};

struct Paint {
    int type = 0;
    unsigned int colour = 0;
    std::array<float, 6> xform{};
    int spread = 0;
    std::vector<Stop> stops;
};

struct Path {
    std::vector<float> pts;
    bool closed = false;
};

struct Shape {
    std::string id;
    Paint fill, stroke;
    float opacity = 0, strokeWidth = 0, miterLimit = 0, dashOffset = 0;
    std::vector<float> dashes;
    int lineJoin = 0, lineCap = 0, fillRule = 0, flags = 0;
    std::array<float, 4> bounds{};
    std::vector<Path> paths;
};

struct Picture {
    float width = 0, height = 0;
    std::vector<Shape> shapes;
};

// Works on any type with NanoSVG's field names.
template <class Image> Picture describe(const Image& image) {
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    for (auto* s = image.shapes; s; s = s->next) {
        Shape shape;
        shape.id = s->id;
        auto paint = [](const auto& given, Paint& out) {
            out.type = given.type;
            if (out.type == 1) {
                out.colour = given.color;
            } else if (out.type >= 2) {
                for (int i = 0; i < 6; ++i)
                    out.xform[i] = given.gradient->xform[i];
                out.spread = given.gradient->spread;
                for (int i = 0; i < given.gradient->nstops; ++i)
                    out.stops.push_back(
                        {given.gradient->stops[i].color, given.gradient->stops[i].offset});
            }
        };
        paint(s->fill, shape.fill);
        paint(s->stroke, shape.stroke);
        shape.opacity = s->opacity;
        shape.strokeWidth = s->strokeWidth;
        shape.miterLimit = s->miterLimit;
        shape.dashOffset = s->strokeDashOffset;
        for (int i = 0; i < s->strokeDashCount; ++i)
            shape.dashes.push_back(s->strokeDashArray[i]);
        shape.lineJoin = s->strokeLineJoin;
        shape.lineCap = s->strokeLineCap;
        shape.fillRule = s->fillRule;
        shape.flags = s->flags;
        for (int i = 0; i < 4; ++i)
            shape.bounds[i] = s->bounds[i];
        for (auto* p = s->paths; p; p = p->next)
            shape.paths.push_back({std::vector<float>(p->pts, p->pts + p->npts * 2), p->closed != 0});
        picture.shapes.push_back(std::move(shape));
    }
    return picture;
}

// NanoSVG's own reading of a file, as Rack reads panel art; false when it gives no picture.
bool readWithNanoSvg(const std::string& path, const char* units, float dpi, Picture& picture);

} // namespace svgcompare
