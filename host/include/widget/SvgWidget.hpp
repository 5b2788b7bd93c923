#pragma once

#include <svg.hpp>
#include <widget/Widget.hpp>
#include <window.hpp>

namespace rack {
namespace widget {

/** Draws an SVG picture at its top-left corner. */
struct SvgWidget : Widget {
    std::shared_ptr<Svg> svg;

    /** Sizes the box to the picture; zero when there is none. */
    void wrap();
    /** Shows svg and sizes the box to it. */
    void setSvg(std::shared_ptr<Svg> svg);
    DEPRECATED void setSVG(std::shared_ptr<Svg> svg) { setSvg(svg); }
    void draw(const DrawArgs& args) override;
};

DEPRECATED typedef SvgWidget SVGWidget;

} // namespace widget
} // namespace rack
