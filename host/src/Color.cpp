#include <color.hpp>
#include <math.hpp>

#include <cstdio>

namespace rack {
namespace color {

NVGcolor clamp(NVGcolor a) {
    for (int i = 0; i < 4; i++)
        a.rgba[i] = math::clamp(a.rgba[i], 0.f, 1.f);
    return a;
}

NVGcolor minus(NVGcolor a, NVGcolor b) {
    for (int i = 0; i < 3; i++)
        a.rgba[i] -= b.rgba[i];
    return a;
}

NVGcolor plus(NVGcolor a, NVGcolor b) {
    for (int i = 0; i < 3; i++)
        a.rgba[i] += b.rgba[i];
    return a;
}

NVGcolor mult(NVGcolor a, NVGcolor b) {
    for (int i = 0; i < 3; i++)
        a.rgba[i] *= b.rgba[i];
    return a;
}

NVGcolor mult(NVGcolor a, float x) {
    for (int i = 0; i < 3; i++)
        a.rgba[i] *= x;
    return a;
}

NVGcolor screen(NVGcolor a, NVGcolor b) {
    if (a.a == 0.f)
        return b;
    if (b.a == 0.f)
        return a;
    // Blend premultiplied colours, then divide the alpha back out.
    NVGcolor pa = mult(a, a.a);
    NVGcolor pb = mult(b, b.a);
    NVGcolor c = minus(plus(pa, pb), mult(pa, pb));
    c.a = a.a + b.a - a.a * b.a;
    return clamp(mult(c, 1.f / c.a));
}

NVGcolor alpha(NVGcolor a, float x) {
    a.a *= x;
    return a;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

NVGcolor fromHexString(std::string s) {
    // Rack reads "#" and then up to four pairs of hex digits, stopping at the first character that
    // is not one; components it does not reach stay 0 (alpha 255).
    unsigned char rgba[4] = {0, 0, 0, 255};
    if (s.empty() || s[0] != '#')
        return nvgRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
    std::string digits;
    for (size_t i = 1; i < s.size() && hexDigit(s[i]) >= 0; i++)
        digits += s[i];
    // Rack takes "#abc" for "#ab0c00"; read as the short form CSS and SVG give it.
    if (digits.size() == 3 && s.size() == 4)
        digits = std::string{digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    for (size_t i = 0; i < 4 && 2 * i < digits.size(); i++) {
        int value = hexDigit(digits[2 * i]);
        if (2 * i + 1 < digits.size())
            value = value * 16 + hexDigit(digits[2 * i + 1]);
        rgba[i] = static_cast<unsigned char>(value);
    }
    return nvgRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
}

std::string toHexString(NVGcolor c) {
    int component[4];
    for (int i = 0; i < 4; i++)
        component[i] = static_cast<int>(std::round(math::clamp(c.rgba[i], 0.f, 1.f) * 255.f));
    char text[10];
    if (component[3] == 255)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", component[0], component[1], component[2]);
    else
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", component[0], component[1],
                      component[2], component[3]);
    return text;
}

} // namespace color
} // namespace rack
