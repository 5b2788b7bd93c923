#include <svg.hpp>
#include <widget/FramebufferWidget.hpp>
#include <widget/SvgWidget.hpp>
#include <widget/Widget.hpp>

#include <algorithm>

namespace rack {
namespace widget {

Widget::~Widget() {
    clearChildren();
}

void Widget::setBox(math::Rect box) {
    setPosition(box.pos);
    setSize(box.size);
}

void Widget::setPosition(math::Vec pos) {
    if (pos.isEqual(box.pos))
        return;
    box.pos = pos;
    event::Reposition e;
    onReposition(e);
}

void Widget::setSize(math::Vec size) {
    if (size.isEqual(box.size))
        return;
    box.size = size;
    event::Resize e;
    onResize(e);
}

void Widget::setVisible(bool visible) {
    if (visible == this->visible)
        return;
    this->visible = visible;
    if (visible) {
        event::Show e;
        onShow(e);
    } else {
        event::Hide e;
        onHide(e);
    }
}

math::Rect Widget::getChildrenBoundingBox() {
    math::Vec min(INFINITY, INFINITY);
    math::Vec max(-INFINITY, -INFINITY);
    for (Widget* child : children) {
        if (!child->visible)
            continue;
        min = min.min(child->box.getTopLeft());
        max = max.max(child->box.getBottomRight());
    }
    return math::Rect::fromMinMax(min, max);
}

math::Vec Widget::getRelativeOffset(math::Vec v, Widget* relative) {
    if (this == relative)
        return v;
    v = v.plus(box.pos);
    return parent ? parent->getRelativeOffset(v, relative) : v;
}

void Widget::addChild(Widget* child) {
    if (!child || child == this)
        return;
    if (child->parent)
        child->parent->removeChild(child);
    child->parent = this;
    children.push_back(child);
    event::Add e;
    child->onAdd(e);
}

void Widget::addChildBottom(Widget* child) {
    if (!child || child == this)
        return;
    if (child->parent)
        child->parent->removeChild(child);
    child->parent = this;
    children.push_front(child);
    event::Add e;
    child->onAdd(e);
}

void Widget::removeChild(Widget* child) {
    std::list<Widget*>::iterator it = std::find(children.begin(), children.end(), child);
    if (it == children.end())
        return;
    event::Remove e;
    child->onRemove(e);
    child->parent = NULL;
    children.erase(it);
}

void Widget::clearChildren() {
    // Taken out first, so that a child's destructor never sees a half-cleared list.
    std::list<Widget*> old;
    old.swap(children);
    for (Widget* child : old) {
        event::Remove e;
        child->onRemove(e);
        child->parent = NULL;
        delete child;
    }
}

void Widget::step() {
    for (std::list<Widget*>::iterator it = children.begin(); it != children.end();) {
        Widget* child = *it;
        if (child->requestedDelete) {
            event::Remove e;
            child->onRemove(e);
            child->parent = NULL;
            it = children.erase(it);
            delete child;
            continue;
        }
        child->step();
        ++it;
    }
}

void Widget::draw(const DrawArgs& args) {
    for (Widget* child : children) {
        if (!child->visible)
            continue;
        DrawArgs childArgs = args;
        childArgs.clipBox = args.clipBox.intersect(child->box);
        childArgs.clipBox.pos = childArgs.clipBox.pos.minus(child->box.pos);
        nvgSave(args.vg);
        nvgTranslate(args.vg, child->box.pos.x, child->box.pos.y);
        child->draw(childArgs);
        nvgRestore(args.vg);
    }
}

void FramebufferWidget::draw(const DrawArgs& args) {
    Widget::draw(args);
    dirty = false;
}

void SvgWidget::wrap() {
    if (svg && svg->handle)
        box.size = math::Vec(svg->handle->width, svg->handle->height);
    else
        box.size = math::Vec();
}

void SvgWidget::setSvg(std::shared_ptr<Svg> svg) {
    this->svg = svg;
    wrap();
}

void SvgWidget::draw(const DrawArgs& args) {
    if (svg && svg->handle)
        svgDraw(args.vg, svg->handle);
}

} // namespace widget
} // namespace rack
