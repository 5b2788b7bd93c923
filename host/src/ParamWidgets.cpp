/*
 * Turns mouse events on knobs and switches into parameter changes. Handlers write to
 * paramQuantity, and the shared base step later compares its value with dirtyValue and raises a
 * change event, so drags, resets and changes from elsewhere reach onChange by one route. A widget
 * may have no paramQuantity, so it is tested before use. A momentary switch also spreads press and
 * release over successive steps through two flags.
 */
#include <GLFW/glfw3.h>
#include <app.hpp>
#include <app/Knob.hpp>
#include <app/ParamWidget.hpp>
#include <app/Scene.hpp>
#include <app/Switch.hpp>
#include <math.hpp>
#include <random.hpp>
#include <window.hpp>

namespace rack {
namespace app {

namespace {

// Change of the scaled value per pixel dragged.
const float KNOB_SENSITIVITY = 0.0015f;

bool isInsideKnob(const math::Rect& box, math::Vec pos) {
    // Half the width is the radius: in a 40 by 40 box the point (5, 5) lies 21.2 from the centre
    // and misses, so the corners do not react.
    math::Vec centre = box.size.div(2.f);
    return pos.minus(centre).norm() <= centre.x;
}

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

void ParamWidget::onButton(const event::Button& e) {
    widget::OpaqueWidget::onButton(e);
    bool plain = (e.mods & RACK_MOD_MASK) == 0;
    // As in Rack, a press marks the parameter for MIDI mapping.
    if (e.action == GLFW_PRESS && plain && e.button == GLFW_MOUSE_BUTTON_LEFT && paramQuantity)
        APP->scene->rack->touchedParam = this;
    if (e.action == GLFW_PRESS && plain &&
        (e.button == GLFW_MOUSE_BUTTON_LEFT || e.button == GLFW_MOUSE_BUTTON_RIGHT))
        e.consume(this);
}

void ParamWidget::onDoubleClick(const event::DoubleClick& e) {
    resetAction();
}

void ParamWidget::resetAction() {
    if (paramQuantity && paramQuantity->isBounded())
        reset();
}

void Knob::onHover(const event::Hover& e) {
    if (isInsideKnob(box, e.pos))
        ParamWidget::onHover(e);
}

void Knob::onButton(const event::Button& e) {
    if (isInsideKnob(box, e.pos))
        ParamWidget::onButton(e);
}

void Knob::onDragStart(const event::DragStart& e) {
    if (e.button != GLFW_MOUSE_BUTTON_LEFT || !paramQuantity)
        return;
    oldValue = paramQuantity->getSmoothValue();
    if (snap)
        snapValue = paramQuantity->getValue();
}

void Knob::onDragMove(const event::DragMove& e) {
    if (e.button != GLFW_MOUSE_BUTTON_LEFT)
        return;
    if (paramQuantity) {
        float range = paramQuantity->isBounded() ? paramQuantity->getRange() : 2.f;
        float delta = horizontal ? e.mouseDelta.x : -e.mouseDelta.y;
        // Dragging 100 pixels up on a range of 10 at speed 1 gives 100 * 0.0015 * 10 = 1.5; an
        // unbounded parameter counts as having a range of 2.
        delta *= KNOB_SENSITIVITY * speed * range;
        int mods = APP->window->getMods() & RACK_MOD_MASK;
        if (mods == RACK_MOD_CTRL)
            delta /= 16.f;
        if (mods == (RACK_MOD_CTRL | GLFW_MOD_SHIFT))
            delta /= 256.f;
        if (snap) {
            // snapValue keeps the fraction between events. Moves of 0.15 would each round back to
            // the old step if they started from the parameter's value; here they add up until
            // rounding reaches the next one.
            snapValue = math::clamp(snapValue + delta, paramQuantity->getMinValue(),
                                    paramQuantity->getMaxValue());
            paramQuantity->setValue(std::round(snapValue));
        } else if (smooth) {
            paramQuantity->setSmoothValue(paramQuantity->getSmoothValue() + delta);
        } else {
            paramQuantity->setValue(paramQuantity->getValue() + delta);
        }
    }
    ParamWidget::onDragMove(e);
}

void Knob::reset() {
    if (paramQuantity && paramQuantity->isBounded()) {
        paramQuantity->reset();
        oldValue = snapValue = paramQuantity->getValue();
    }
}

void Knob::randomize() {
    if (!paramQuantity || !paramQuantity->isBounded())
        return;
    float value = math::rescale(random::uniform(), 0.f, 1.f, paramQuantity->getMinValue(),
                                paramQuantity->getMaxValue());
    if (snap)
        value = std::round(value);
    paramQuantity->setValue(value);
    oldValue = snapValue = paramQuantity->getValue();
}

void Switch::step() {
    // A release waits while a press is pending: if both arrive before one step, that step clears
    // the press and the following one sets the minimum, so a quick click still holds the maximum
    // through a step.
    if (momentaryPressed) {
        momentaryPressed = false;
    } else if (momentaryReleased) {
        momentaryReleased = false;
        if (paramQuantity)
            paramQuantity->setMin();
    }
    ParamWidget::step();
}

// Left empty to override the base class, whose reset would undo the presses of fast clicking.
void Switch::onDoubleClick(const event::DoubleClick& e) {}

void Switch::onDragStart(const event::DragStart& e) {
    if (e.button != GLFW_MOUSE_BUTTON_LEFT || !paramQuantity)
        return;
    if (momentary) {
        paramQuantity->setMax();
        momentaryPressed = true;
    } else if (paramQuantity->isMax()) {
        paramQuantity->setMin();
    } else {
        // On a range of 0 to 2, successive presses give 1, 2 and, through isMax, 0 again.
        paramQuantity->setValue(std::round(paramQuantity->getValue()) + 1.f);
    }
}

void Switch::onDragEnd(const event::DragEnd& e) {
    if (e.button == GLFW_MOUSE_BUTTON_LEFT && momentary)
        momentaryReleased = true;
}

void Switch::reset() {
    if (paramQuantity && !momentary)
        paramQuantity->reset();
}

void Switch::randomize() {
    if (!paramQuantity || momentary)
        return;
    // The extra 1 gives the top position its share: with a range of 2, a draw of 0.7 gives
    // floor(2.1) = 2.
    float steps = std::floor(random::uniform() * (paramQuantity->getRange() + 1.f));
    paramQuantity->setValue(paramQuantity->getMinValue() + steps);
}

} // namespace app
} // namespace rack
