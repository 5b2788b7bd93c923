// The events that the window sends through the widget tree. Positions are in the receiving
// widget's own coordinates.
#pragma once

#include <common.hpp>
#include <math.hpp>

namespace rack {

namespace widget {
struct Widget;
} // namespace widget

namespace event {

/** Shared by the widgets that one event passes through: whether it goes on, whether a widget
 * took it, and which. */
struct Context {
    bool propagating = true;
    bool consumed = false;
    /** The widget that responded to the event. Not owned. */
    widget::Widget* target = NULL;
};

struct Base {
    /** Not owned; null when an event is sent by hand, which makes stopping and consuming it
     * no-ops. */
    Context* context = NULL;

    void stopPropagating() const {
        if (context)
            context->propagating = false;
    }
    bool isPropagating() const { return !context || context->propagating; }
    void setTarget(widget::Widget* w) const {
        if (context)
            context->target = w;
    }
    widget::Widget* getTarget() const { return context ? context->target : NULL; }
    /** Stops the event and marks it taken by w (which may be null). */
    void consume(widget::Widget* w) const {
        if (!context)
            return;
        context->propagating = false;
        context->consumed = true;
        context->target = w;
    }
    /** Whether a widget consumed it; stopping alone does not count. */
    bool isConsumed() const { return context && context->consumed; }
};

struct PositionBase {
    math::Vec pos;
};

struct KeyBase {
    int key = 0;
    int scancode = 0;
    int action = 0;
    int mods = 0;
};

struct TextBase {
    int codepoint = 0;
};

struct Hover : Base, PositionBase {
    math::Vec mouseDelta;
};

/** A mouse button pressed or released over the widget. */
struct Button : Base, PositionBase {
    /** GLFW_MOUSE_BUTTON_LEFT, GLFW_MOUSE_BUTTON_RIGHT, ... */
    int button = 0;
    /** GLFW_PRESS or GLFW_RELEASE. */
    int action = 0;
    /** GLFW_MOD_* bits. */
    int mods = 0;
};

struct DoubleClick : Base {};

struct HoverKey : Base, PositionBase, KeyBase {};

struct HoverText : Base, PositionBase, TextBase {};

struct HoverScroll : Base, PositionBase {
    math::Vec scrollDelta;
};

struct Enter : Base {};

struct Leave : Base {};

struct Select : Base {};

struct Deselect : Base {};

struct SelectKey : Base, KeyBase {};

struct SelectText : Base, TextBase {};

struct DragBase : Base {
    int button = 0;
};

struct DragStart : DragBase {};

struct DragEnd : DragBase {};

/** The mouse moved while a button is held on the widget. */
struct DragMove : DragBase {
    /** Screen pixels since the previous move; y grows downward. */
    math::Vec mouseDelta;
};

struct DragHover : DragBase, PositionBase {
    /** The widget being dragged. Not owned. */
    widget::Widget* origin = NULL;
    math::Vec mouseDelta;
};

struct DragEnter : DragBase {
    widget::Widget* origin = NULL;
};

struct DragLeave : DragBase {
    widget::Widget* origin = NULL;
};

struct DragDrop : DragBase {
    widget::Widget* origin = NULL;
};

struct PathDrop : Base, PositionBase {
    PathDrop(const std::vector<std::string>& paths) : paths(paths) {}
    /** The dropped files. Not owned: the caller keeps the list alive. */
    const std::vector<std::string>& paths;
};

struct Action : Base {};

/** The value the widget shows has changed. */
struct Change : Base {};

struct Zoom : Base {};

struct Reposition : Base {};

struct Resize : Base {};

struct Add : Base {};

struct Remove : Base {};

struct Show : Base {};

struct Hide : Base {};

} // namespace event
} // namespace rack
