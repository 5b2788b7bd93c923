// Colours are NanoVG's: red, green, blue and alpha as floats in 0..1.
#pragma once

#include <common.hpp>
#include <nanovg.h>

namespace rack {
namespace color {

static const NVGcolor BLACK_TRANSPARENT = nvgRGBA(0x00, 0x00, 0x00, 0x00);
static const NVGcolor WHITE_TRANSPARENT = nvgRGBA(0xff, 0xff, 0xff, 0x00);
static const NVGcolor RED = nvgRGB(0xff, 0x00, 0x00);
static const NVGcolor GREEN = nvgRGB(0x00, 0xff, 0x00);
static const NVGcolor BLUE = nvgRGB(0x00, 0x00, 0xff);
static const NVGcolor CYAN = nvgRGB(0x00, 0xff, 0xff);
static const NVGcolor MAGENTA = nvgRGB(0xff, 0x00, 0xff);
static const NVGcolor YELLOW = nvgRGB(0xff, 0xff, 0x00);
static const NVGcolor BLACK = nvgRGB(0x00, 0x00, 0x00);
static const NVGcolor WHITE = nvgRGB(0xff, 0xff, 0xff);

/** Limits every component to 0..1. */
NVGcolor clamp(NVGcolor a);
/** Component-wise difference of the colour components; alpha is a's. */
NVGcolor minus(NVGcolor a, NVGcolor b);
/** Component-wise sum of the colour components; alpha is a's. */
NVGcolor plus(NVGcolor a, NVGcolor b);
/** Component-wise product of the colour components; alpha is a's. */
NVGcolor mult(NVGcolor a, NVGcolor b);
/** Scales red, green and blue by x; alpha stays. */
NVGcolor mult(NVGcolor a, float x);
/** Screen blending of b over a, alphas included. */
NVGcolor screen(NVGcolor a, NVGcolor b);
/** Multiplies alpha by x. */
NVGcolor alpha(NVGcolor a, float x);
/** Reads "#rrggbb" or "#rrggbbaa", and "#rgb" as its long form; components the text does not
 * reach are 0 and alpha 1, so text without "#" gives opaque black. */
NVGcolor fromHexString(std::string s);
/** Writes "#rrggbb", with "aa" after it when alpha is not 1. */
std::string toHexString(NVGcolor c);

} // namespace color
} // namespace rack
