#pragma once

#include <app/ParamWidget.hpp>
#include <app/common.hpp>

namespace rack {
namespace app {

/** Changes its parameter on a press: latching switches step through the whole numbers of the
 * range and wrap to the minimum; momentary ones go to the maximum when pressed and back to the
 * minimum at the second step() after the release, so that a click lasts at least a frame. */
struct Switch : ParamWidget {
    bool momentary = false;
    /** Set by a momentary press; step() clears it. */
    bool momentaryPressed = false;
    /** Set by a momentary release; the step() after the press has been seen sets the
     * minimum. */
    bool momentaryReleased = false;

    void step() override;
    /** Unlike other parameters, not reset by a double-click, which would undo the second
     * press. */
    void onDoubleClick(const event::DoubleClick& e) override;
    void onDragStart(const event::DragStart& e) override;
    void onDragEnd(const event::DragEnd& e) override;
    void reset() override;
    void randomize() override;
};

} // namespace app
} // namespace rack
