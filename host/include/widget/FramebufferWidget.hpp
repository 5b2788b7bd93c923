#pragma once

#include <widget/Widget.hpp>

namespace rack {
namespace widget {

/** In Rack, caches its children's drawing in an image until it is marked dirty. The stand-in
 * draws the children directly every frame, so `dirty` only records that a redraw was asked for. */
struct FramebufferWidget : Widget {
    /** Set to redraw the cached image; cleared by draw. */
    bool dirty = true;
    bool bypass = false;
    float oversample = 1.f;

    void draw(const DrawArgs& args) override;
};

} // namespace widget
} // namespace rack
