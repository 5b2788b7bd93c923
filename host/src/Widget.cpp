/*
 * Keeps a tree of widgets, passes stepping and drawing down it, and lets a framebuffer widget
 * replay its children's recorded drawing commands instead of drawing them again. A parent owns its
 * children: adding one sets its parent pointer, and that pointer must be null again before the
 * child is destroyed. Drawing visits children in list order with the origin and clip box moved
 * into each child's coordinates. A framebuffer records that pass once and repeats it until it is
 * dirty or its scale changes.
 */
#include <standin/Assert.hpp>
#include <standin/DrawingRecorder.hpp>
#include <svg.hpp>
#include <widget/FramebufferWidget.hpp>
#include <widget/SvgWidget.hpp>
#include <widget/Widget.hpp>

#include <algorithm>

namespace rack {
namespace widget {

Widget::~Widget() {
    STANDIN_ASSERT(!parent);
    clearChildren();
}

void Widget::setPosition(math::Vec pos) {
    box.pos = pos;
    event::Reposition e;
    onReposition(e);
}

void Widget::setSize(math::Vec size) {
    box.size = size;
    event::Resize e;
    onResize(e);
}

void Widget::show() {
    if (visible)
        return;
    visible = true;
    event::Show e;
    onShow(e);
}

void Widget::hide() {
    if (!visible)
        return;
    visible = false;
    event::Hide e;
    onHide(e);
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

// The parent clips this box in its own coordinates, then the result is shifted into this widget's.
// With a root of 100 by 100 and a child at x 80 that is 50 wide, the child's visible part is x 0
// to 20.
math::Rect Widget::getViewport(math::Rect r) {
    math::Rect bound = parent ? parent->getViewport(box) : box;
    bound.pos = bound.pos.minus(box.pos);
    return r.clamp(bound);
}

// Appended children are drawn last, so they appear above their siblings.
void Widget::addChild(Widget* child) {
    STANDIN_ASSERT(child);
    STANDIN_ASSERT(!child->parent);
    child->parent = this;
    children.push_back(child);
    event::Add e;
    child->onAdd(e);
}

void Widget::addChildBottom(Widget* child) {
    STANDIN_ASSERT(child);
    STANDIN_ASSERT(!child->parent);
    child->parent = this;
    children.push_front(child);
    event::Add e;
    child->onAdd(e);
}

// Hands ownership back to the caller; the child is not deleted. onRemove runs while the child is
// still linked to its parent.
void Widget::removeChild(Widget* child) {
    STANDIN_ASSERT(child);
    STANDIN_ASSERT(child->parent == this);
    event::Remove e;
    child->onRemove(e);
    std::list<Widget*>::iterator it = std::find(children.begin(), children.end(), child);
    STANDIN_ASSERT(it != children.end());
    children.erase(it);
    child->parent = NULL;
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
            // erase returns the next element, so the loop goes on without touching the freed node.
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
        if (!child->visible || !args.clipBox.isIntersecting(child->box))
            continue;
        DrawArgs childArgs = args;
        childArgs.clipBox = args.clipBox.intersect(child->box);
        // A clip of 0 to 50 and a child spanning 30 to 70 intersect at 30 to 50, which is 0 to 20
        // for the child.
        childArgs.clipBox.pos = childArgs.clipBox.pos.minus(child->box.pos);
        nvgSave(args.vg);
        nvgTranslate(args.vg, child->box.pos.x, child->box.pos.y);
        child->draw(childArgs);
        nvgRestore(args.vg);
    }
}

struct FramebufferWidget::Picture {
    std::vector<standin::DrawCommand> commands;
    /** The state the children were drawn in. */
    standin::DrawState drawnIn;
    bool recorded = false;
};

FramebufferWidget::FramebufferWidget() : picture(new Picture) {}

FramebufferWidget::~FramebufferWidget() {
    delete picture;
}

namespace {

// Compares all but the translation, so a widget that has only moved keeps its picture.
bool sameScale(const float* a, const float* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

} // namespace

void FramebufferWidget::draw(const DrawArgs& args) {
    // Inside another picture, as in Rack, the children are drawn into that one.
    if (bypass || args.fb) {
        Widget::draw(args);
        return;
    }
    standin::DrawState now = standin::currentState(args.vg);
    if (picture->recorded && !sameScale(now.xform, picture->drawnIn.xform))
        dirty = true;
    if (dirty || !picture->recorded) {
        // An index, not an iterator, because recording the children can grow the vector and
        // reallocate it.
        size_t first = standin::recordedCommands(args.vg).size();
        DrawArgs childArgs = args;
        // The whole box, not the visible part, since a later replay may happen under a different
        // clip.
        childArgs.clipBox = box.zeroPos();
        childArgs.fb = this;
        Widget::draw(childArgs);
        const std::vector<standin::DrawCommand>& all = standin::recordedCommands(args.vg);
        picture->commands.assign(all.begin() + first, all.end());
        picture->drawnIn = now;
        picture->recorded = true;
        dirty = false;
        // The children's commands are already in the recorder, so replaying now would draw them
        // twice.
        return;
    }
    standin::replayCommands(args.vg, picture->commands, picture->drawnIn);
}

// Writes the size directly, so no Resize event is sent.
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
