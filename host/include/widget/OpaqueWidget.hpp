#pragma once

#include <widget/Widget.hpp>

namespace rack {
namespace widget {

/** Stops the position events that reach it, so widgets below never see them: its children get
 * the first chance. It consumes hovers, drag hovers and left-button presses nobody took. */
struct OpaqueWidget : Widget {
    void onHover(const event::Hover& e) override {
        Widget::onHover(e);
        e.stopPropagating();
        if (!e.isConsumed())
            e.consume(this);
    }
    void onButton(const event::Button& e) override {
        Widget::onButton(e);
        e.stopPropagating();
        if (e.button == GLFW_MOUSE_BUTTON_LEFT && !e.isConsumed())
            e.consume(this);
    }
    void onHoverKey(const event::HoverKey& e) override {
        Widget::onHoverKey(e);
        e.stopPropagating();
    }
    void onHoverText(const event::HoverText& e) override {
        Widget::onHoverText(e);
        e.stopPropagating();
    }
    void onHoverScroll(const event::HoverScroll& e) override {
        Widget::onHoverScroll(e);
        e.stopPropagating();
    }
    void onDragHover(const event::DragHover& e) override {
        Widget::onDragHover(e);
        e.stopPropagating();
        if (!e.isConsumed())
            e.consume(this);
    }
    void onPathDrop(const event::PathDrop& e) override {
        Widget::onPathDrop(e);
        e.stopPropagating();
    }
};

} // namespace widget
} // namespace rack
