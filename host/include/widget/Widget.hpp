#pragma once

#include <color.hpp>
#include <common.hpp>
#include <event.hpp>
#include <math.hpp>
#include <nanovg.h>
#include <window.hpp>

namespace rack {
namespace widget {

/** A node of the user interface tree. Owns its children. */
struct Widget {
    /** Position in the parent's coordinates and size, in panel units. */
    math::Rect box = math::Rect(math::Vec(), math::Vec(INFINITY, INFINITY));
    /** Null when the widget is not in a tree. Not owned. */
    Widget* parent = NULL;
    /** Drawn in this order: later children over earlier ones. Owned. */
    std::list<Widget*> children;
    /** An invisible widget is still stepped, but neither drawn nor sent events. */
    bool visible = true;
    /** Set by requestDelete: the parent deletes the widget at its next step(). */
    bool requestedDelete = false;

    /** Only a widget without a parent may be deleted. */
    virtual ~Widget();

    /** Sets box.pos and sends Reposition. */
    void setPosition(math::Vec pos);
    /** Sets box.size and sends Resize. */
    void setSize(math::Vec size);
    /** Makes the widget visible and sends Show, unless it was visible already. */
    void show();
    /** Makes the widget invisible and sends Hide, unless it was invisible already. */
    void hide();
    void requestDelete() { requestedDelete = true; }

    /** The box around all visible children, in this widget's coordinates. */
    virtual math::Rect getChildrenBoundingBox();
    /** Converts v from this widget's coordinates into those of the ancestor relative (null: the
     * root). */
    virtual math::Vec getRelativeOffset(math::Vec v, Widget* relative);
    math::Vec getAbsoluteOffset(math::Vec v) { return getRelativeOffset(v, NULL); }
    /** r, in this widget's coordinates, limited to the boxes of this widget and its ancestors. */
    virtual math::Rect getViewport(math::Rect r);

    template <class T> T* getAncestorOfType() {
        if (!parent)
            return NULL;
        T* p = dynamic_cast<T*>(parent);
        if (p)
            return p;
        return parent->getAncestorOfType<T>();
    }

    template <class T> T* getFirstDescendantOfType() {
        for (Widget* child : children) {
            T* c = dynamic_cast<T*>(child);
            if (c)
                return c;
            c = child->getFirstDescendantOfType<T>();
            if (c)
                return c;
        }
        return NULL;
    }

    /** Appends child, which must not have a parent, and takes ownership of it. */
    void addChild(Widget* child);
    /** Like addChild, but drawn below the other children. */
    void addChildBottom(Widget* child);
    /** Gives up ownership of child, which must be a child of this widget, without deleting
     * it. */
    void removeChild(Widget* child);
    /** Deletes every child. */
    void clearChildren();

    /** Called once per frame before drawing; steps the children and deletes those that asked for
     * it. */
    virtual void step();

    struct DrawArgs {
        /** Not owned. */
        NVGcontext* vg = NULL;
        /** The visible part of the widget, in its own coordinates: children outside it are not
         * drawn. Rack always sets it; here it shows everything until the caller sets it. */
        math::Rect clipBox = math::Rect(-1e6f, -1e6f, 2e6f, 2e6f);
        /** The framebuffer being drawn into; always null in the stand-in. */
        void* fb = NULL;
    };

    /** Draws the visible children that overlap clipBox, in order, each translated to its
     * position inside nvgSave / nvgRestore. */
    virtual void draw(const DrawArgs& args);

    /** Sends e to every visible child, topmost first, while it keeps propagating. */
    template <typename TMethod, class TEvent> void recurseEvent(TMethod f, const TEvent& e) {
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (!e.isPropagating())
                break;
            Widget* child = *it;
            if (!child->visible)
                continue;
            TEvent childEvent = e;
            (child->*f)(childEvent);
        }
    }

    /** Sends e to the visible children under e.pos, topmost first, with the position made
     * relative to each child. */
    template <typename TMethod, class TEvent>
    void recursePositionEvent(TMethod f, const TEvent& e) {
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (!e.isPropagating())
                break;
            Widget* child = *it;
            if (!child->visible || !child->box.isContaining(e.pos))
                continue;
            TEvent childEvent = e;
            childEvent.pos = e.pos.minus(child->box.pos);
            (child->*f)(childEvent);
        }
    }

    virtual void onHover(const event::Hover& e) { recursePositionEvent(&Widget::onHover, e); }
    virtual void onButton(const event::Button& e) { recursePositionEvent(&Widget::onButton, e); }
    virtual void onDoubleClick(const event::DoubleClick& e) {}
    virtual void onHoverKey(const event::HoverKey& e) {
        recursePositionEvent(&Widget::onHoverKey, e);
    }
    virtual void onHoverText(const event::HoverText& e) {
        recursePositionEvent(&Widget::onHoverText, e);
    }
    virtual void onHoverScroll(const event::HoverScroll& e) {
        recursePositionEvent(&Widget::onHoverScroll, e);
    }
    virtual void onEnter(const event::Enter& e) {}
    virtual void onLeave(const event::Leave& e) {}
    virtual void onSelect(const event::Select& e) {}
    virtual void onDeselect(const event::Deselect& e) {}
    virtual void onSelectKey(const event::SelectKey& e) {}
    virtual void onSelectText(const event::SelectText& e) {}
    virtual void onDragStart(const event::DragStart& e) {}
    virtual void onDragEnd(const event::DragEnd& e) {}
    virtual void onDragMove(const event::DragMove& e) {}
    virtual void onDragHover(const event::DragHover& e) {
        recursePositionEvent(&Widget::onDragHover, e);
    }
    virtual void onDragEnter(const event::DragEnter& e) {}
    virtual void onDragLeave(const event::DragLeave& e) {}
    virtual void onDragDrop(const event::DragDrop& e) {}
    virtual void onPathDrop(const event::PathDrop& e) {
        recursePositionEvent(&Widget::onPathDrop, e);
    }
    virtual void onAction(const event::Action& e) {}
    virtual void onChange(const event::Change& e) {}
    virtual void onZoom(const event::Zoom& e) { recurseEvent(&Widget::onZoom, e); }
    virtual void onReposition(const event::Reposition& e) {}
    virtual void onResize(const event::Resize& e) {}
    virtual void onAdd(const event::Add& e) {}
    virtual void onRemove(const event::Remove& e) {}
    virtual void onShow(const event::Show& e) { recurseEvent(&Widget::onShow, e); }
    virtual void onHide(const event::Hide& e) { recurseEvent(&Widget::onHide, e); }
};

} // namespace widget
} // namespace rack
