// Shorthands that plug-ins use to declare models and place widgets.
#pragma once

#include <app/ModuleLightWidget.hpp>
#include <app/ModuleWidget.hpp>
#include <app/ParamWidget.hpp>
#include <app/PortWidget.hpp>
#include <engine/Module.hpp>
#include <plugin/Model.hpp>
#include <ui/MenuItem.hpp>
#include <ui/MenuLabel.hpp>

namespace rack {

/** A model whose factories make a TModule and a TModuleWidget(TModule*), both bound to it. */
template <class TModule, class TModuleWidget> plugin::Model* createModel(const std::string& slug) {
    // Being local to the template, this is a separate type for each TModule and TModuleWidget
    // pair, so its factories need no stored type information.
    struct TModel : plugin::Model {
        engine::Module* createModule() override {
            engine::Module* m = new TModule;
            // Set after the constructor has run, so TModule's constructor still sees a null model.
            m->model = this;
            return m;
        }
        app::ModuleWidget* createModuleWidget() override {
            // Kept as TModule* rather than engine::Module*, because the widget's constructor takes
            // the concrete type.
            TModule* m = new TModule;
            // The qualified name reaches the base field even when TModule declares a member called
            // model that would hide it.
            m->engine::Module::model = this;
            app::ModuleWidget* mw = new TModuleWidget(m);
            mw->model = this;
            return mw;
        }
        app::ModuleWidget* createModuleWidgetNull() override {
            // With no module to show, TModuleWidget's constructor must accept null and check
            // before using it; the create functions below take a null module too.
            app::ModuleWidget* mw = new TModuleWidget(NULL);
            mw->model = this;
            return mw;
        }
    };

    plugin::Model* o = new TModel;
    o->slug = slug;
    return o;
}

template <class TWidget> TWidget* createWidget(math::Vec pos) {
    TWidget* o = new TWidget;
    // Assigned after construction, so it replaces a position chosen by TWidget's constructor.
    o->box.pos = pos;
    return o;
}

template <class TWidget> TWidget* createWidgetCentered(math::Vec pos) {
    TWidget* o = createWidget<TWidget>(pos);
    // Moves the corner back by half the size, so TWidget's constructor must already have set
    // box.size: pos (50, 40) with size (20, 10) gives a corner at (40, 35). Resizing the widget
    // later moves its centre.
    o->box.pos = o->box.pos.minus(o->box.size.div(2));
    return o;
}

template <class TParamWidget>
TParamWidget* createParam(math::Vec pos, engine::Module* module, int paramId) {
    TParamWidget* o = new TParamWidget;
    o->box.pos = pos;
    // Without a module the widget keeps the paramQuantity it was constructed with. With one,
    // paramId is not range-checked, and the pointer is copied as it is now: configParam deletes
    // and replaces the quantity, so it has to run before the widget is made.
    if (module)
        o->paramQuantity = module->paramQuantities[paramId];
    return o;
}

template <class TParamWidget>
TParamWidget* createParamCentered(math::Vec pos, engine::Module* module, int paramId) {
    TParamWidget* o = createParam<TParamWidget>(pos, module, paramId);
    o->box.pos = o->box.pos.minus(o->box.size.div(2));
    return o;
}

template <class TPortWidget>
TPortWidget* createInput(math::Vec pos, engine::Module* module, int inputId) {
    TPortWidget* o = new TPortWidget;
    o->box.pos = pos;
    o->module = module;
    // Inputs and outputs are numbered separately, so portId 0 can mean either; the type tells them
    // apart.
    o->type = app::PortWidget::INPUT;
    o->portId = inputId;
    return o;
}

template <class TPortWidget>
TPortWidget* createInputCentered(math::Vec pos, engine::Module* module, int inputId) {
    TPortWidget* o = createInput<TPortWidget>(pos, module, inputId);
    o->box.pos = o->box.pos.minus(o->box.size.div(2));
    return o;
}

template <class TPortWidget>
TPortWidget* createOutput(math::Vec pos, engine::Module* module, int outputId) {
    TPortWidget* o = new TPortWidget;
    o->box.pos = pos;
    o->module = module;
    o->type = app::PortWidget::OUTPUT;
    o->portId = outputId;
    return o;
}

template <class TPortWidget>
TPortWidget* createOutputCentered(math::Vec pos, engine::Module* module, int outputId) {
    TPortWidget* o = createOutput<TPortWidget>(pos, module, outputId);
    o->box.pos = o->box.pos.minus(o->box.size.div(2));
    return o;
}

template <class TModuleLightWidget>
TModuleLightWidget* createLight(math::Vec pos, engine::Module* module, int firstLightId) {
    TModuleLightWidget* o = new TModuleLightWidget;
    o->box.pos = pos;
    o->module = module;
    // Stored unchecked, as is the module, which may be null here.
    o->firstLightId = firstLightId;
    return o;
}

template <class TModuleLightWidget>
TModuleLightWidget* createLightCentered(math::Vec pos, engine::Module* module, int firstLightId) {
    TModuleLightWidget* o = createLight<TModuleLightWidget>(pos, module, firstLightId);
    o->box.pos = o->box.pos.minus(o->box.size.div(2));
    return o;
}

template <class TMenuLabel = ui::MenuLabel> TMenuLabel* createMenuLabel(std::string text) {
    TMenuLabel* o = new TMenuLabel;
    o->text = text;
    return o;
}

template <class TMenuItem = ui::MenuItem>
TMenuItem* createMenuItem(std::string text, std::string rightText = "") {
    TMenuItem* o = new TMenuItem;
    o->text = text;
    o->rightText = rightText;
    return o;
}

} // namespace rack
