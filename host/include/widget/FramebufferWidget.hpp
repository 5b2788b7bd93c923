#pragma once

#include <widget/Widget.hpp>

namespace rack {
namespace widget {

/** Keeps the picture of its children and shows it again until it is marked dirty: children that
 * change without setting `dirty` keep showing as they were. Rack renders the picture into an
 * image at the next step(); the stand-in records it at the next draw, and again whenever the
 * drawing scale changes. */
struct FramebufferWidget : Widget {
    /** Set to redraw the children at the next draw; cleared when they have been drawn. */
    bool dirty = true;
    /** Draws the children directly every time, keeping no picture. */
    bool bypass = false;
    float oversample = 1.f;

    FramebufferWidget();
    ~FramebufferWidget() override;
    FramebufferWidget(const FramebufferWidget&) = delete;
    FramebufferWidget& operator=(const FramebufferWidget&) = delete;

    void draw(const DrawArgs& args) override;

private:
    struct Picture;
    Picture* picture;
};

} // namespace widget
} // namespace rack
