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
    /** Resets the parameter. */
    void onDoubleClick(const event::DoubleClick& e) override;

    /** Sets the parameter to its default. */
    virtual void reset();
    /** Sets the parameter to a random value of its range. */
    virtual void randomize();
};

} // namespace app
} // namespace rack
