#pragma once

#include <app/common.hpp>
#include <widget/FramebufferWidget.hpp>
#include <widget/SvgWidget.hpp>
#include <widget/Widget.hpp>

namespace rack {
namespace app {

/** A decorative screw drawn as an SVG picture. */
struct SvgScrew : widget::Widget {
    /** Children: the picture sw inside its cache fb. Owned by the tree. */
    widget::FramebufferWidget* fb;
    widget::SvgWidget* sw;

    SvgScrew();
    /** Shows svg and takes its size. */
    void setSvg(std::shared_ptr<Svg> svg);
};

DEPRECATED typedef SvgScrew SVGScrew;

} // namespace app
} // namespace rack
