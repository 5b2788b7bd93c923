/*
 * Draws lights and works out their colour. In each step a ModuleLightWidget turns its module's
 * light values into brightnesses, and MultiLightWidget mixes its base colours by them into the one
 * colour that LightWidget paints as a disc with a halo.
 */
#include <app/LightWidget.hpp>
#include <app/ModuleLightWidget.hpp>
#include <app/MultiLightWidget.hpp>
#include <color.hpp>
#include <math.hpp>
#include <standin/Assert.hpp>

#include <algorithm>

namespace rack {
namespace app {

void LightWidget::draw(const DrawArgs& args) {
    drawLight(args);
    drawHalo(args);
}

void LightWidget::drawLight(const DrawArgs& args) {
    // The circle fits the shorter side and sits at the top left, so in a box that is not square it
    // is off centre.
    float radius = std::min(box.size.x, box.size.y) / 2.f;
    nvgBeginPath(args.vg);
    nvgCircle(args.vg, radius, radius, radius);
    // Background, light and border reuse the same path, and each is skipped when fully
    // transparent.
    if (bgColor.a > 0.f) {
        nvgFillColor(args.vg, bgColor);
        nvgFill(args.vg);
    }
    if (color.a > 0.f) {
        nvgFillColor(args.vg, color);
        nvgFill(args.vg);
    }
    if (borderColor.a > 0.f) {
        nvgStrokeWidth(args.vg, 0.5f);
        nvgStrokeColor(args.vg, borderColor);
        nvgStroke(args.vg);
    }
}

void LightWidget::drawHalo(const DrawArgs& args) {
    float radius = std::min(box.size.x, box.size.y) / 2.f;
    float outerRadius = 4.f * radius;
    nvgBeginPath(args.vg);
    // The halo reaches beyond the box: for a 10 by 10 light the radius is 5, and the square runs
    // from -15 to 25 on both axes.
    nvgRect(args.vg, radius - outerRadius, radius - outerRadius, 2.f * outerRadius,
            2.f * outerRadius);
    NVGcolor inner = color::mult(color, 0.07f);
    NVGcolor outer = nvgRGB(0, 0, 0);
    nvgFillPaint(args.vg,
                 nvgRadialGradient(args.vg, radius, radius, radius, outerRadius, inner, outer));
    // Adds the halo to what is already drawn, so its black outer edge changes nothing and shows no
    // border.
    nvgGlobalCompositeOperation(args.vg, NVG_LIGHTER);
    nvgFill(args.vg);
}

void MultiLightWidget::addBaseColor(NVGcolor baseColor) {
    baseColors.push_back(baseColor);
}

void MultiLightWidget::setBrightnesses(const std::vector<float>& brightnesses) {
    // Brightnesses are matched to base colours by position, so there must be one for each.
    STANDIN_ASSERT(brightnesses.size() == baseColors.size());
    color = nvgRGBAf(0.f, 0.f, 0.f, 0.f);
    for (size_t i = 0; i < baseColors.size(); i++) {
        NVGcolor c = baseColors[i];
        // Brightness scales the alpha: an opaque base colour at 0.5 is mixed in half transparent,
        // and at 0 it adds nothing.
        c.a *= math::clamp(brightnesses[i], 0.f, 1.f);
        color = color::screen(color, c);
    }
    color = color::clamp(color);
}

void ModuleLightWidget::step() {
    // Without a module, as in a preview, each colour stays at full brightness.
    std::vector<float> brightnesses(baseColors.size(), 1.f);
    if (module) {
        // Rack compares unsigned sizes, so a negative firstLightId fails too.
        STANDIN_ASSERT(firstLightId >= 0 &&
                       module->lights.size() >= firstLightId + baseColors.size());
        for (size_t i = 0; i < baseColors.size(); i++) {
            float brightness = module->lights[firstLightId + i].getBrightness();
            if (!std::isfinite(brightness))
                brightness = 0.f;
            // The root lifts dim lights: 0.25 becomes 0.5. Clamping first keeps negative values
            // from turning into NaN.
            brightnesses[i] = std::sqrt(math::clamp(brightness, 0.f, 1.f));
        }
    }
    // As in Rack, the children of a light are not stepped.
    setBrightnesses(brightnesses);
}

} // namespace app
} // namespace rack
