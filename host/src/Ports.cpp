#include <app/PortWidget.hpp>
#include <app/SvgPort.hpp>
#include <app/SvgScrew.hpp>

namespace rack {
namespace app {

engine::Port* PortWidget::getPort() {
    if (!module || portId < 0)
        return NULL;
    if (type == INPUT)
        return portId < static_cast<int>(module->inputs.size()) ? &module->inputs[portId] : NULL;
    return portId < static_cast<int>(module->outputs.size()) ? &module->outputs[portId] : NULL;
}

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

SvgScrew::SvgScrew() : sw(new widget::SvgWidget) {
    addChild(sw);
}

void SvgScrew::setSvg(std::shared_ptr<Svg> svg) {
    sw->setSvg(svg);
    box.size = sw->box.size;
    dirty = true;
}

} // namespace app
} // namespace rack
