#pragma once

#include <app/ParamWidget.hpp>
#include <app/PortWidget.hpp>
#include <app/common.hpp>
#include <engine/Module.hpp>
#include <plugin/Model.hpp>
#include <ui/Menu.hpp>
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
     * from it first (in Rack the rack removes it before). */
    ~ModuleWidget() override;

    /** Takes ownership of module, deleting the one held before. */
    void setModule(engine::Module* module);
    /** Replaces the background with svg and sets the width to the picture's, rounded to whole
     * RACK_GRID_WIDTHs. */
    void setPanel(std::shared_ptr<Svg> svg);

    void addParam(ParamWidget* param);
    /** The port must be an OUTPUT whose portId no other output widget has. */
    void addOutput(PortWidget* output);
    /** The port must be an INPUT whose portId no other input widget has. */
    void addInput(PortWidget* input);
    /** The widgets bound to a given index; null when there is none. */
    ParamWidget* getParam(int paramId);
    PortWidget* getOutput(int outputId);
    PortWidget* getInput(int inputId);

    /** Resets every parameter widget, then has the engine reset the module. The module must
     * be set. */
    void resetAction();
    /** Randomizes every parameter widget, then has the engine randomize the module. */
    void randomizeAction();

    /** Adds the module's own entries below the host's in its context menu. */
    virtual void appendContextMenu(ui::Menu* menu) {}

    /** Draws the children clipped to clipBox, faded when the module is bypassed. */
    void draw(const DrawArgs& args) override;
};

} // namespace app
} // namespace rack
