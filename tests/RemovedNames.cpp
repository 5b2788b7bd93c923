// Names a plug-in could come to rely on if the host's headers offered them, though Rack v1.1.6
// lacks them. Built with PROBE=0 this is a plug-in using Rack's own forms and must compile; built
// with PROBE=n it swaps probe n's line for the form only the stand-in once had, and must not.
// tests/CMakeLists.txt names the probes in the order of their numbers.
#include <rack.hpp>

using namespace rack;

struct Quiet : Quantity {
#if PROBE == 9
    void reset() override {}
#endif
};

void probes(Module& module, ParamQuantity& q, Quiet& quiet, Widget& w, const math::Rect& r,
            const math::Vec& cv, Engine& engine, PortWidget& port, ModuleLightWidget& light,
            Light& l, Plugin& plugin, Model* model) {
#if PROBE == 1
    module.reset();
#elif PROBE == 2
    module.randomize();
#else
    engine.resetModule(&module);
    engine.randomizeModule(&module);
#endif

#if PROBE == 3
    q.snapEnabled = true;
#elif PROBE == 4
    q.smoothEnabled = true;
#elif PROBE == 5
    q.randomizable = false;
#endif

#if PROBE == 6
    quiet.randomize();
#elif PROBE == 7
    quiet.toScaled(0.5f);
#elif PROBE == 8
    quiet.fromScaled(0.5f);
#else
    quiet.setScaledValue(quiet.getScaledValue());
#endif

#if PROBE == 10
    w.getBox();
#elif PROBE == 11
    w.setBox(r);
#elif PROBE == 12
    w.getPosition();
#elif PROBE == 13
    w.getSize();
#elif PROBE == 14
    w.isVisible();
#elif PROBE == 15
    w.setVisible(false);
#else
    w.setPosition(w.box.pos);
    w.setSize(w.box.size);
    w.hide();
#endif

#if PROBE == 16
    r.getLeft();
#elif PROBE == 17
    r.getTop();
#elif PROBE == 18
    r.getWidth();
#elif PROBE == 19
    r.getHeight();
#elif PROBE == 20
    r.shrink(cv);
#elif PROBE == 21
    r.isFinite();
#else
    r.getRight();
    r.getBottom();
    r.grow(cv);
#endif

#if PROBE == 22
    cv.rotate(1.f);
#elif PROBE == 23
    cv.crossfade(cv, 0.5f);
#else
    math::Vec(cv).rotate(1.f);
    math::Vec(cv).crossfade(cv, 0.5f);
#endif

#if PROBE == 24
    throw rack::Exception("no");
#elif PROBE == 25
    event::PathDrop drop;
#else
    std::vector<std::string> paths;
    event::PathDrop drop(paths);
#endif

#if PROBE == 26
    widget::FramebufferWidget* screw = new app::SvgScrew;
#else
    widget::Widget* screw = new app::SvgScrew;
#endif
    delete screw;

#if PROBE == 27
    engine.hasModule(&module);
#elif PROBE == 28
    engine.getNumModules();
#else
    engine.getModule(module.id);
#endif

#if PROBE == 29
    port.getPort();
#elif PROBE == 30
    light.getLight(0);
#elif PROBE == 31
    light.getNumColors();
#else
    light.baseColors.size();
#endif

#if PROBE == 32
    l.setBrightnessSmooth(1.f, 1.f, 30.f);
#else
    l.setSmoothBrightness(1.f, 1.f);
#endif

#if PROBE == 33
    plugin.models.push_front(model);
#else
    plugin.models[0] = model;
#endif

#if PROBE == 34
    delete createPort<app::SvgPort>(cv, &module, app::PortWidget::INPUT, 0);
#else
    delete createInput<app::SvgPort>(cv, &module, 0);
#endif
}
