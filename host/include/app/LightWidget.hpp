#pragma once

#include <app/common.hpp>
#include <color.hpp>
#include <widget/TransparentWidget.hpp>

namespace rack {
namespace app {

/** A round light: a disc in `color` with a glow around it. */
struct LightWidget : widget::TransparentWidget {
    /** Drawn under the light's colour. */
    NVGcolor bgColor = nvgRGBA(0, 0, 0, 0);
    /** The light's current colour. */
    NVGcolor color = nvgRGBA(0, 0, 0, 0);
    /** Drawn round the disc when not transparent. */
    NVGcolor borderColor = nvgRGBA(0, 0, 0, 0);

    /** drawLight, then drawHalo. */
    void draw(const DrawArgs& args) override;
    /** The disc, as wide as the smaller side of the box. */
    virtual void drawLight(const DrawArgs& args);
    /** The glow, added to what lies beneath, out to twice the box's smaller side. */
    virtual void drawHalo(const DrawArgs& args);
};

} // namespace app
} // namespace rack
