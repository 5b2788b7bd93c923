/*
 * Builds a module's face and ties it to the module. The widget owns its module: replacing it or
 * destroying the widget takes it out of the engine and deletes it. Params and ports are added both
 * as children, for drawing, and to lists by kind, which the lookups, resets and randomizing go
 * through.
 */
#include "EngineInternal.hpp"

#include <app.hpp>
#include <app/ModuleWidget.hpp>
#include <app/SvgPanel.hpp>
#include <engine/Engine.hpp>
#include <standin/Assert.hpp>

namespace rack {
namespace app {

void PanelBorder::draw(const DrawArgs& args) {
    nvgBeginPath(args.vg);
    // Inset by half a unit, so the stroke of width 1, centred on the path, stays inside the box.
    nvgRect(args.vg, 0.5f, 0.5f, box.size.x - 1.f, box.size.y - 1.f);
    nvgStrokeColor(args.vg, nvgRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    nvgStrokeWidth(args.vg, 1.f);
    nvgStroke(args.vg);
}

void SvgPanel::setBackground(std::shared_ptr<Svg> svg) {
    widget::SvgWidget* sw = new widget::SvgWidget;
    sw->setSvg(svg);
    addChild(sw);
    // Rounds the image's size to whole grid steps, so a slightly uneven drawing still gives a
    // panel that fits the rack.
    box.size = sw->box.size.div(RACK_GRID_SIZE).round().mult(RACK_GRID_SIZE);

    // Added after the image, so it is drawn over it.
    PanelBorder* border = new PanelBorder;
    border->box.size = box.size;
    addChild(border);
}

ModuleWidget::ModuleWidget() {
    // The width stays 0 until setPanel() takes it from the panel.
    box.size = math::Vec(0.f, RACK_GRID_HEIGHT);
}

ModuleWidget::~ModuleWidget() {
    // The children go first, while the module they may refer to still exists. setModule(NULL) then
    // deletes it.
    clearChildren();
    setModule(NULL);
}

void ModuleWidget::setModule(engine::Module* module) {
    if (this->module && this->module != module) {
        // The engine would otherwise go on processing a deleted module.
        engine::Engine* engine = APP->engine;
        // removeModule() asserts that the engine knows the module, and one that was never added is
        // simply deleted.
        if (engine->internal->holds(this->module))
            engine->removeModule(this->module);
        delete this->module;
    }
    this->module = module;
}

void ModuleWidget::setPanel(std::shared_ptr<Svg> svg) {
    if (panel) {
        removeChild(panel);
        delete panel;
        panel = NULL;
    }
    SvgPanel* svgPanel = new SvgPanel;
    svgPanel->setBackground(svg);
    panel = svgPanel;
    // Placed below the other children, so controls added before the panel stay visible.
    addChildBottom(panel);
    box.size.x = std::round(panel->box.size.x / RACK_GRID_WIDTH) * RACK_GRID_WIDTH;
}

void ModuleWidget::addParam(ParamWidget* param) {
    addChild(param);
    params.push_back(param);
}

void ModuleWidget::addOutput(PortWidget* output) {
    STANDIN_ASSERT(output && output->type == PortWidget::OUTPUT);
    // Port ids must be unique among outputs, as getOutput() returns the first match. An input may
    // have the same id.
    for (PortWidget* other : outputs)
        STANDIN_ASSERT(output->portId != other->portId);
    addChild(output);
    outputs.push_back(output);
}

void ModuleWidget::addInput(PortWidget* input) {
    STANDIN_ASSERT(input && input->type == PortWidget::INPUT);
    for (PortWidget* other : inputs)
        STANDIN_ASSERT(input->portId != other->portId);
    addChild(input);
    inputs.push_back(input);
}

void ModuleWidget::resetAction() {
    STANDIN_ASSERT(module);
    // The controls are reset before the module's own handler, so what onReset() sets is what
    // remains.
    for (ParamWidget* param : params)
        param->reset();
    APP->engine->resetModule(module);
}

void ModuleWidget::randomizeAction() {
    STANDIN_ASSERT(module);
    // Same order as in resetAction(): onRandomize() has the last word.
    for (ParamWidget* param : params)
        param->randomize();
    APP->engine->randomizeModule(module);
}

ParamWidget* ModuleWidget::getParam(int paramId) {
    for (ParamWidget* param : params) {
        // Controls without a quantity are passed over, as they have no parameter id to compare.
        if (param->paramQuantity && param->paramQuantity->paramId == paramId)
            return param;
    }
    return NULL;
}

PortWidget* ModuleWidget::getOutput(int outputId) {
    for (PortWidget* output : outputs) {
        if (output->portId == outputId)
            return output;
    }
    return NULL;
}

PortWidget* ModuleWidget::getInput(int inputId) {
    for (PortWidget* input : inputs) {
        if (input->portId == inputId)
            return input;
    }
    return NULL;
}

void ModuleWidget::draw(const DrawArgs& args) {
    // The parent's save and restore around this call undo both, as in Rack.
    nvgScissor(args.vg, RECT_ARGS(args.clipBox));
    // Set before the children are drawn, so a bypassed module's whole face is dimmed.
    if (module && module->bypass)
        nvgGlobalAlpha(args.vg, 0.33f);
    Widget::draw(args);
}

} // namespace app
} // namespace rack
