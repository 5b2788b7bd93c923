/*
 * Builds and blends NanoVG colours as four floats, red, green, blue and alpha. Byte variants are
 * scaled first.
 */
#include <nanovg.h>

namespace {

NVGcolor colourOf(float r, float g, float b, float a) {
    NVGcolor colour;
    colour.r = r;
    colour.g = g;
    colour.b = b;
    colour.a = a;
    return colour;
}

} // namespace

NVGcolor nvgRGB(unsigned char r, unsigned char g, unsigned char b) { return nvgRGBA(r, g, b, 255); }

NVGcolor nvgRGBf(float r, float g, float b) { return colourOf(r, g, b, 1.0f); }

NVGcolor nvgRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    // Maps 0 to 255 onto 0 to 1, so 51 becomes 0.2.
    return colourOf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

NVGcolor nvgRGBAf(float r, float g, float b, float a) { return colourOf(r, g, b, a); }

NVGcolor nvgLerpRGBA(NVGcolor c0, NVGcolor c1, float u) {
    // Values outside 0 to 1 give an end colour instead of overshooting. At 0.25 the result is
    // three quarters c0.
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    float oneMinus = 1.0f - u;
    return colourOf(c0.r * oneMinus + c1.r * u, c0.g * oneMinus + c1.g * u,
                    c0.b * oneMinus + c1.b * u, c0.a * oneMinus + c1.a * u);
}

NVGcolor nvgTransRGBA(NVGcolor c0, unsigned char a) {
    // Changes the parameter's copy, not the caller's colour.
    c0.a = a / 255.0f;
    return c0;
}

NVGcolor nvgTransRGBAf(NVGcolor c0, float a) {
    c0.a = a;
    return c0;
}
