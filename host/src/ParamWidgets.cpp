#include <GLFW/glfw3.h>
#include <app/Knob.hpp>
#include <app/ParamWidget.hpp>
#include <app/Switch.hpp>
#include <math.hpp>
#include <random.hpp>

namespace rack {
namespace app {

namespace {

// Change of the scaled value per pixel dragged.
const float KNOB_SENSITIVITY = 0.0015f;

} // namespace

void ParamWidget::step() {
    if (paramQuantity) {
        float value = paramQuantity->getValue();
        if (value != dirtyValue) {
            dirtyValue = value;
            event::Change e;
            onChange(e);
        }
    }
    widget::OpaqueWidget::step();
}

void ParamWidget::onDoubleClick(const event::DoubleClick& e) {
    reset();
}

void ParamWidget::reset() {
    if (paramQuantity)
        paramQuantity->reset();
}

void ParamWidget::randomize() {
    if (paramQuantity && paramQuantity->randomizable)
        paramQuantity->randomize();
}

void Knob::onDragStart(const event::DragStart& e) {
    if (e.button != GLFW_MOUSE_BUTTON_LEFT)
        return;
    if (paramQuantity)
        snapValue = paramQuantity->getValue();
}

void Knob::onDragEnd(const event::DragEnd& e) {
    if (e.button != GLFW_MOUSE_BUTTON_LEFT)
        return;
    snapValue = NAN;
}

void Knob::onDragMove(const event::DragMove& e) {
    if (e.button != GLFW_MOUSE_BUTTON_LEFT || !paramQuantity)
        return;
    float range = paramQuantity->isBounded() ? paramQuantity->getRange() : 1.f;
    float delta = horizontal ? e.mouseDelta.x : -e.mouseDelta.y;
    delta *= KNOB_SENSITIVITY * speed * range;
    if (snap) {
        if (!std::isfinite(snapValue))
            snapValue = paramQuantity->getValue();
        snapValue = math::clampSafe(snapValue + delta, paramQuantity->getMinValue(),
                                    paramQuantity->getMaxValue());
        paramQuantity->setValue(std::round(snapValue));
    } else {
        paramQuantity->setSmoothValue(paramQuantity->getSmoothValue() + delta);
    }
}

void Knob::reset() {
    if (paramQuantity && paramQuantity->isBounded()) {
        paramQuantity->reset();
        snapValue = paramQuantity->getValue();
    }
}

void Knob::randomize() {
    if (!paramQuantity || !paramQuantity->isBounded() || !paramQuantity->randomizable)
        return;
    float value = paramQuantity->fromScaled(random::uniform());
    if (snap)
        value = std::round(value);
    paramQuantity->setValue(value);
    snapValue = paramQuantity->getValue();
}

void Switch::onDragStart(const event::DragStart& e) {
    if (e.button != GLFW_MOUSE_BUTTON_LEFT)
        return;
    if (!paramQuantity)
        return;
    if (momentary)
        paramQuantity->setMax();
    else if (paramQuantity->isMax())
        paramQuantity->setMin();
    else
        paramQuantity->setValue(std::round(paramQuantity->getValue()) + 1.f);
}

void Switch::onDragEnd(const event::DragEnd& e) {
    if (e.button != GLFW_MOUSE_BUTTON_LEFT)
        return;
    if (momentary && paramQuantity)
        paramQuantity->setMin();
}

void Switch::reset() {
    if (paramQuantity && !momentary)
        paramQuantity->reset();
}

void Switch::randomize() {
    if (!paramQuantity || momentary || !paramQuantity->randomizable)
        return;
    float steps = std::floor(random::uniform() * (paramQuantity->getRange() + 1.f));
    paramQuantity->setValue(paramQuantity->getMinValue() + steps);
}

} // namespace app
} // namespace rack
