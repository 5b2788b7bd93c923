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

NVGcolor fromHexString(std::string s) {
    if (!s.empty() && s[0] == '#')
        s.erase(0, 1);
    for (char c : s) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return nvgRGB(0, 0, 0);
    }
    if (s.size() == 3)
        s = std::string{s[0], s[0], s[1], s[1], s[2], s[2]};
    if (s.size() == 6)
        s += "ff";
    if (s.size() != 8)
        return nvgRGB(0, 0, 0);
    unsigned int value = static_cast<unsigned int>(std::stoul(s, NULL, 16));
    return nvgRGBA((value >> 24) & 0xff, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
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
