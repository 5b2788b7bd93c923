#pragma once

#include <app/ParamWidget.hpp>
#include <app/common.hpp>

namespace rack {
namespace app {

/** Turned by dragging: vertical moves change the value, up raises it. */
struct Knob : ParamWidget {
    /** Follow horizontal moves instead of vertical ones. */
    bool horizontal = false;
    /** Let the engine glide to new values (the stand-in sets them at once). */
    bool smooth = true;
    /** Move in whole numbers. */
    bool snap = false;
    /** Multiplies the change per pixel: a full range takes 1 / (0.0015 × speed) pixels. */
    float speed = 1.f;

    void onDragStart(const event::DragStart& e) override;
    void onDragEnd(const event::DragEnd& e) override;
    void onDragMove(const event::DragMove& e) override;
    void reset() override;
    void randomize() override;

private:
    /** The unrounded value while snapping, so that small moves add up. */
    float snapValue = NAN;
};

} // namespace app
} // namespace rack
