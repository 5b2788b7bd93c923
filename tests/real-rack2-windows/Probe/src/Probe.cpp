// Logs, into Rack's log, what a plug-in needs from the host: the engine's rate, a knob value that
// the patch saved, and a step sent out of its output that comes back through a cable into its
// input one sample later.
#include <rack.hpp>

using namespace rack;

namespace {

struct Probe : engine::Module {
    enum { KNOB, NUM_PARAMS };
    enum { IN, NUM_INPUTS };
    enum { OUT, NUM_OUTPUTS };

    int64_t frame = 0;
    bool returned = false;
    static constexpr int64_t stepAt = 1000;

    Probe() {
        config(NUM_PARAMS, NUM_INPUTS, NUM_OUTPUTS);
        configParam(KNOB, 0.f, 10.f, 1.f, "Knob");
        configInput(IN, "In");
        configOutput(OUT, "Out");
    }

    void process(const ProcessArgs& args) override {
        if (frame == 0)
            INFO("Probe: sample rate %g, knob %f", args.sampleRate, params[KNOB].getValue());
        outputs[OUT].setVoltage(frame >= stepAt ? 5.f : 0.f);
        if (!returned && inputs[IN].getVoltage() > 2.5f) {
            returned = true;
            INFO("Probe: step returned after %lld samples", (long long) (frame - stepAt));
        }
        if (frame == (int64_t) args.sampleRate)
            INFO("Probe: one second of samples processed");
        frame++;
    }
};

struct ProbeWidget : app::ModuleWidget {
    explicit ProbeWidget(Probe* module) {
        setModule(module);
        box.size = math::Vec(RACK_GRID_WIDTH * 4, RACK_GRID_HEIGHT);
        addParam(createParam<componentlibrary::RoundBlackKnob>(math::Vec(15, 60), module, Probe::KNOB));
        addInput(createInput<componentlibrary::PJ301MPort>(math::Vec(17, 200), module, Probe::IN));
        addOutput(createOutput<componentlibrary::PJ301MPort>(math::Vec(17, 280), module, Probe::OUT));
    }
};

}  // namespace

plugin::Plugin* pluginInstance;

void init(plugin::Plugin* p) {
    pluginInstance = p;
    p->addModel(createModel<Probe, ProbeWidget>("Probe"));
}
