#pragma once

#include <widget/Widget.hpp>

namespace rack {
namespace widget {

/** Lets position events pass through to the widgets below, its children included. */
struct TransparentWidget : Widget {
    void onHover(const event::Hover& e) override {}
    void onButton(const event::Button& e) override {}
    void onHoverKey(const event::HoverKey& e) override {}
    void onHoverText(const event::HoverText& e) override {}
    void onHoverScroll(const event::HoverScroll& e) override {}
    void onDragHover(const event::DragHover& e) override {}
    void onPathDrop(const event::PathDrop& e) override {}
};

} // namespace widget
} // namespace rack
