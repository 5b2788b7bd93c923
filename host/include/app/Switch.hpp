#pragma once

#include <app/ParamWidget.hpp>
#include <app/common.hpp>

namespace rack {
namespace app {

/** Changes its parameter on a press: latching switches step through the whole numbers of the
 * range and wrap to the minimum; momentary ones hold the maximum while pressed. */
struct Switch : ParamWidget {
    bool momentary = false;

    /** Unlike other parameters, not reset by a double-click, which would undo the second
     * press. */
    void onDoubleClick(const event::DoubleClick& e) override {}
    void onDragStart(const event::DragStart& e) override;
    void onDragEnd(const event::DragEnd& e) override;
    void reset() override;
    void randomize() override;
};

} // namespace app
} // namespace rack
