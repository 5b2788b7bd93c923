/*
 * Nests an SVG widget in a framebuffer widget, for ports and screws alike. An SVG goes to the
 * inner widget first, because the framebuffer and the outer widget then copy their size from it.
 */
#include <app/PortWidget.hpp>
#include <app/SvgPort.hpp>
#include <app/SvgScrew.hpp>

namespace rack {
namespace app {

SvgPort::SvgPort() : fb(new widget::FramebufferWidget), sw(new widget::SvgWidget) {
    addChild(fb);
    fb->addChild(sw);
}

void SvgPort::setSvg(std::shared_ptr<Svg> svg) {
    sw->setSvg(svg);
    fb->box.size = sw->box.size;
    box.size = sw->box.size;
    fb->dirty = true;
}

SvgScrew::SvgScrew() : fb(new widget::FramebufferWidget), sw(new widget::SvgWidget) {
    addChild(fb);
    fb->addChild(sw);
}

void SvgScrew::setSvg(std::shared_ptr<Svg> svg) {
    sw->setSvg(svg);
    fb->box.size = sw->box.size;
    box.size = sw->box.size;
}

} // namespace app
} // namespace rack
