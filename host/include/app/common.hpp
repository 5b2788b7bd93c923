#pragma once

#include <common.hpp>
#include <math.hpp>

namespace rack {
namespace app {

/** Panel units per inch: SVG files are read at this resolution, so panel units are pixels. */
static const float SVG_DPI = 75.f;
static const float MM_PER_IN = 25.4f;

/** Inches to panel units. */
inline float in2px(float in) {
    return in * SVG_DPI;
}
inline math::Vec in2px(math::Vec in) {
    return in.mult(SVG_DPI);
}
/** Millimetres to panel units. */
inline float mm2px(float mm) {
    return mm * (SVG_DPI / MM_PER_IN);
}
inline math::Vec mm2px(math::Vec mm) {
    return mm.mult(SVG_DPI / MM_PER_IN);
}

/** Module widths are multiples of this ("HP"), in panel units. */
static const float RACK_GRID_WIDTH = 15.f;
/** Every module's height, in panel units. */
static const float RACK_GRID_HEIGHT = 380.f;
static const math::Vec RACK_GRID_SIZE = math::Vec(RACK_GRID_WIDTH, RACK_GRID_HEIGHT);

} // namespace app
} // namespace rack
