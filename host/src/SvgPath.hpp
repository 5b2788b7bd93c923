// Outlines as cubic Béziers: every line, quadratic and arc becomes cubics on the way in, so that a
// drawer handles one kind of segment.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace svgread {

// How many points a whole picture may still take; shared by all its outlines so that no input can
// grow without bound.
struct PointBudget {
    size_t remaining;
    bool exhausted = false;

    bool take(size_t points) {
        if (exhausted || points > remaining) {
            exhausted = true;
            return false;
        }
        remaining -= points;
        return true;
    }
};

struct Subpath {
    std::vector<float> pts; // x, y pairs: a start point, then three per cubic
    bool closed = false;
};

class PathBuilder {
public:
    explicit PathBuilder(PointBudget& budget) : budget(budget) {}

    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void cubicTo(float x1, float y1, float x2, float y2, float x, float y);
    void quadTo(float cx, float cy, float x, float y);
    // The SVG arc from the current point: radii, x-axis rotation in degrees, the two flags.
    void arcTo(float rx, float ry, float rotation, bool largeArc, bool sweep, float x, float y);
    void close();

    float currentX() const { return curX; }
    float currentY() const { return curY; }

    // The subpaths with at least one segment, in order; the builder is empty afterwards.
    std::vector<Subpath> finish();

private:
    void begin();
    void flush();

    PointBudget& budget;
    std::vector<Subpath> done;
    Subpath open;
    float curX = 0, curY = 0;
    float startX = 0, startY = 0;
};

// Path data ("M0 0 L10 10 z"). Reading stops at the first error, keeping what came before it.
void parsePathData(std::string_view data, PathBuilder& builder);

} // namespace svgread
