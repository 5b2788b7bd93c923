#pragma once

#include <app/ParamWidget.hpp>
#include <app/common.hpp>

namespace rack {
namespace app {

/** Turned by dragging: vertical moves change the value, up raises it. Takes the pointer only
 * inside the circle centred in its box whose radius is half the box's width. */
struct Knob : ParamWidget {
    /** Multiplies the change per pixel: a full range takes 1 / (0.0015 × speed) pixels, an
     * unbounded one moves as if it ran from -1 to 1. */
    float speed = 1.f;
    /** The value when the drag started. */
    float oldValue = 0.f;
    /** Let the engine glide to the new values. */
    bool smooth = true;
    /** Move in whole numbers. */
    bool snap = false;
    /** The unrounded value while snapping, so that small moves add up. */
    float snapValue = NAN;
    /** Follow horizontal moves instead of vertical ones. */
    bool horizontal = false;

    void onHover(const event::Hover& e) override;
    void onButton(const event::Button& e) override;
    void onDragStart(const event::DragStart& e) override;
    void onDragMove(const event::DragMove& e) override;
    /** The default value, for a bounded range. */
    void reset() override;
    /** A random value of a bounded range, rounded when snapping. */
    void randomize() override;
};

} // namespace app
} // namespace rack
