#pragma once

#include <app/PortWidget.hpp>
#include <app/common.hpp>
#include <widget/FramebufferWidget.hpp>
#include <widget/SvgWidget.hpp>

namespace rack {
namespace app {

/** A jack drawn as an SVG picture. */
struct SvgPort : PortWidget {
    /** Children of this widget. Owned by the tree. */
    widget::FramebufferWidget* fb;
    widget::SvgWidget* sw;

    SvgPort();
    /** Shows svg and takes its size. */
    void setSvg(std::shared_ptr<Svg> svg);
    DEPRECATED void setSVG(std::shared_ptr<Svg> svg) { setSvg(svg); }
};

DEPRECATED typedef SvgPort SVGPort;

} // namespace app
} // namespace rack
