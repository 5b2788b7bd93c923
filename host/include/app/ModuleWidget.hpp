#pragma once

#include <app/ParamWidget.hpp>
#include <app/PortWidget.hpp>
#include <app/common.hpp>
#include <engine/Module.hpp>
#include <plugin/Model.hpp>
#include <widget/OpaqueWidget.hpp>
#include <window.hpp>

namespace rack {
namespace app {

/** A module's panel: its background and its parameter, port and other widgets. */
struct ModuleWidget : widget::OpaqueWidget {
    /** Not owned. */
    plugin::Model* model = NULL;
    /** Owned: deleted with the widget. Null on a preview panel. */
    engine::Module* module = NULL;
    /** The background, the bottom child. Owned by the tree. */
    widget::Widget* panel = NULL;
    /** Children known as parameter, input and output widgets. Owned by the tree. */
    std::vector<ParamWidget*> params;
    std::vector<PortWidget*> outputs;
    std::vector<PortWidget*> inputs;

    /** RACK_GRID_HEIGHT high, no width until a panel is set. */
    ModuleWidget();
    DEPRECATED ModuleWidget(engine::Module* module) : ModuleWidget() { setModule(module); }
    /** Deletes the children, then the module; a module still in the App's engine is removed
     * from it first. */
    ~ModuleWidget() override;

    /** Takes ownership of module, deleting the one held before. */
    void setModule(engine::Module* module);
    /** Replaces the background with svg and sets the width to the picture's, rounded to whole
     * RACK_GRID_WIDTHs. */
    void setPanel(std::shared_ptr<Svg> svg);

    void addParam(ParamWidget* param);
    void addOutput(PortWidget* output);
    void addInput(PortWidget* input);
    /** The widgets bound to a given index; null when there is none. */
    ParamWidget* getParam(int paramId);
    PortWidget* getOutput(int outputId);
    PortWidget* getInput(int inputId);

    /** Draws the children clipped to the module's rectangle. */
    void draw(const DrawArgs& args) override;
};

} // namespace app
} // namespace rack
