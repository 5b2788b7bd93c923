#pragma once

#include <app/common.hpp>
#include <engine/ParamQuantity.hpp>
#include <widget/OpaqueWidget.hpp>

namespace rack {
namespace app {

/** A widget that shows and changes one module parameter. */
struct ParamWidget : widget::OpaqueWidget {
    /** The parameter's quantity, owned by the module; null without a module. */
    engine::ParamQuantity* paramQuantity = NULL;
    /** The parameter value last seen; refreshed by step(). NAN until then. */
    float dirtyValue = NAN;

    /** Reads the parameter value and sends onChange when it differs from dirtyValue. */
    void step() override;
    /** Takes presses of the left button (which touch the parameter) and of the right (its
     * menu), without modifier keys. */
    void onButton(const event::Button& e) override;
    /** resetAction(). */
    void onDoubleClick(const event::DoubleClick& e) override;

    /** reset(), for a parameter with a bounded range. */
    void resetAction();
    /** What resetting means for the kind of widget; nothing here. */
    virtual void reset() {}
    /** What randomizing means for the kind of widget; nothing here. */
    virtual void randomize() {}
};

} // namespace app
} // namespace rack
