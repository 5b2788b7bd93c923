#pragma once

#include <common.hpp>
#include <event.hpp>
#include <math.hpp>
#include <nanovg.h>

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
    /** An invisible widget is neither stepped nor drawn nor sent position events. */
    bool visible = true;
    bool requestedDelete = false;

    virtual ~Widget();

    math::Rect getBox() { return box; }
    void setBox(math::Rect box);
    math::Vec getPosition() { return box.pos; }
    void setPosition(math::Vec pos);
    math::Vec getSize() { return box.size; }
    void setSize(math::Vec size);
    bool isVisible() { return visible; }
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    void requestDelete() { requestedDelete = true; }

    /** The box around all visible children, in this widget's coordinates. */
    virtual math::Rect getChildrenBoundingBox();
    /** Converts v from this widget's coordinates into those of the ancestor relative (null: the
     * root). */
    virtual math::Vec getRelativeOffset(math::Vec v, Widget* relative);
    math::Vec getAbsoluteOffset(math::Vec v) { return getRelativeOffset(v, NULL); }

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
    /** Gives up ownership of child without deleting it. */
    void removeChild(Widget* child);
    /** Deletes every child. */
    void clearChildren();

    /** Called once per frame before drawing; steps the children and deletes those that asked for
     * it. */
    virtual void step();

    struct DrawArgs {
        /** Not owned. */
        NVGcontext* vg = NULL;
        /** The visible part of the widget, in its own coordinates. */
        math::Rect clipBox;
        /** The framebuffer being drawn into; always null in the stand-in. */
        void* fb = NULL;
    };

    /** Draws the visible children in order, each translated to its position, inside
     * nvgSave / nvgRestore. */
    virtual void draw(const DrawArgs& args);

    /** Sends e to every child while it keeps propagating. */
    template <typename TMethod, class TEvent> void recurseEvent(TMethod f, const TEvent& e) {
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (!e.isPropagating())
                break;
            Widget* child = *it;
            (child->*f)(e);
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
