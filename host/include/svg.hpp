#pragma once

#include <common.hpp>
#include <nanosvg.h>
#include <nanovg.h>

namespace rack {

/** Draws a parsed SVG picture at the origin, one picture unit per drawing unit. Null draws
 * nothing. */
void svgDraw(NVGcontext* vg, NSVGimage* svg);

} // namespace rack
