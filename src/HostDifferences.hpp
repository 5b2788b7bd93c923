// Where Rack v1 and Rack 2 differ for this plug-in, gathered in one place so that the rest of src/
// is written once for both. Each Rack 2 path gives what a user of the v1 path sees.
#pragma once
#include "InstrumentDescription.hpp"
#include "plugin.hpp"

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Rack 2's SDK is the one whose window classes live in a window/ folder of their own.
#if defined(__has_include)
#if __has_include(<window/Window.hpp>)
#define VELLORA_RACK2 1
#endif
#endif

#ifdef VELLORA_RACK2
typedef engine::Port::Type VelloraPortType;
#else
typedef app::PortWidget::Type VelloraPortType;
#endif

inline VelloraPortType velloraPortType(bool input) {
#ifdef VELLORA_RACK2
    return input ? engine::Port::INPUT : engine::Port::OUTPUT;
#else
    return input ? app::PortWidget::INPUT : app::PortWidget::OUTPUT;
#endif
}

/// An SVG file, parsed once and cached. Rack 2 caches SVGs without a window, which it lacks when
/// headless while it still builds every panel.
inline std::shared_ptr<Svg> velloraLoadSvg(const std::string& path) {
#ifdef VELLORA_RACK2
    return Svg::load(path);
#else
    return APP->window->loadSvg(path);
#endif
}

/// The panel font from the window's cache: on Rack 2, call it inside draw() only.
inline std::shared_ptr<Font> velloraLoadPanelFont() {
    return APP->window->loadFont(asset::plugin(pluginInstance, "res/Vera-Bold.ttf"));
}

/// What a widget's `font` member starts as. Rack v1 loads the font once, with the widget. A Rack 2
/// font is valid for one frame only, and only where there is a window, so there it starts empty.
inline std::shared_ptr<Font> velloraPanelFontAtConstruction() {
#ifdef VELLORA_RACK2
    return std::shared_ptr<Font>();
#else
    return velloraLoadPanelFont();
#endif
}

/// The font to draw with now, kept in the widget's `font` member: on Rack 2 fetched again (from
/// the window's cache) in every draw(). Null, or a negative handle, when it could not be loaded.
inline std::shared_ptr<Font> velloraFontForDrawing(std::shared_ptr<Font>& font) {
#ifdef VELLORA_RACK2
    font = velloraLoadPanelFont();
#endif
    return font;
}

/// Binds a parameter widget to the module's parameter `index`. Without a module, or for an index
/// that the module does not have, the widget has no parameter.
inline void velloraBindParameter(app::ParamWidget& widget, engine::Module* module, int index) {
    bool exists =
        module && index >= 0 && static_cast<std::size_t>(index) < module->paramQuantities.size();
#ifdef VELLORA_RACK2
    if (!exists)
        return;
    widget.module = module;
    widget.paramId = index;
    // As for Rack 2's own widgets: a knob's snapping and smoothing, and a switch's whole steps,
    // now belong to the quantity, which the widget sets up from its own settings.
    widget.initParamQuantity();
#else
    widget.paramQuantity = exists ? module->paramQuantities[index] : NULL;
#endif
}

/// The parameter value a widget draws, never non-finite (0 without a parameter). Rack v1: the
/// value the host widget last saw (its step refreshes it each frame), before the first refresh the
/// parameter's own. Rack 2 keeps no such copy: the parameter's value at drawing time, which is
/// what the v1 copy holds by the time a frame is drawn.
inline float velloraShownValue(app::ParamWidget& widget) {
#ifdef VELLORA_RACK2
    engine::ParamQuantity* quantity = widget.getParamQuantity();
#else
    if (std::isfinite(widget.dirtyValue))
        return widget.dirtyValue;
    engine::ParamQuantity* quantity = widget.paramQuantity;
#endif
    float value = quantity ? quantity->getValue() : 0.f;
    return std::isfinite(value) ? value : 0.f;
}

/// What a widget shows before it first sees its parameter. Rack 2 shows the parameter's value
/// from the first frame on, so there is nothing to seed.
inline void velloraSeedShownValue(app::ParamWidget& widget, float value) {
#ifndef VELLORA_RACK2
    widget.dirtyValue = value;
#endif
}

#ifdef VELLORA_RACK2
/// A module light drawn only by its own draw(), as Rack v1 draws lights. Rack 2 draws every light
/// again in a layer of lights above the panel, which would double the glow.
struct VelloraHostLight : app::ModuleLightWidget {
    void drawLayer(const widget::Widget::DrawArgs& args, int layer) override {
        widget::Widget::drawLayer(args, layer);
    }
};
#else
typedef app::ModuleLightWidget VelloraHostLight;
#endif

/// The module's side of the host: where the engine's rate reaches it, and the descriptions Rack 2
/// keeps beside its ports.
struct VelloraHostModule : engine::Module {
    /// Brings the module to the engine's current sample rate. Called on the engine thread.
    virtual void followEngineSampleRate() = 0;

#ifdef VELLORA_RACK2
    /// Rack 2 sends this when the module is added and on every change of the engine's rate.
    void onSampleRateChange(const SampleRateChangeEvent& e) override {
        followEngineSampleRate();
    }
#else
    /// Rack v1 builds a patch's modules at 44100 Hz and only then switches to the user's rate.
    void onSampleRateChange() override {
        followEngineSampleRate();
    }
#endif

protected:
    /// To be called once the port and light lists have their final lengths. Rack 2 looks up a
    /// description for each port and light by index, and names ports in their tooltips: each port
    /// is named after its channel. Rack v1 has no such descriptions.
    void describePorts(const std::vector<VelloraControl>& inputChannels,
                       const std::vector<VelloraControl>& outputChannels) {
#ifdef VELLORA_RACK2
        resizeOwned(inputInfos, inputs.size());
        for (std::size_t i = 0; i < inputs.size() && i < inputChannels.size(); ++i)
            configInput(static_cast<int>(i), inputChannels[i].channel);
        resizeOwned(outputInfos, outputs.size());
        for (std::size_t i = 0; i < outputs.size() && i < outputChannels.size(); ++i)
            configOutput(static_cast<int>(i), outputChannels[i].channel);
        resizeOwned(lightInfos, lights.size());
#endif
    }

#ifdef VELLORA_RACK2
private:
    template <class T> static void resizeOwned(std::vector<T*>& list, std::size_t size) {
        for (std::size_t i = size; i < list.size(); ++i)
            delete list[i];
        list.resize(size, NULL);
    }
#endif
};
