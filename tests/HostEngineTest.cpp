/*
 * Checks the host's engine, module, parameter, port, colour, asset and plug-in classes by driving
 * them directly and comparing the results. Small helper types at the top leave traces that the
 * tests read back: one counts live objects, one writes its callbacks to a log, one counts its
 * steps. Ownership is tested by letting a module or plug-in go out of scope and then reading a
 * counter. Engine tests build their own engine, and only the application test uses the shared one.
 */
#include <rack.hpp>

#include <gtest/gtest.h>

#include <vector>

using namespace rack;

namespace {

// Counts quantities alive, so that tests see which ones a module deleted.
struct CountedQuantity : engine::ParamQuantity {
    // Shared by every test in the process, so a test that uses it first sets it back to zero.
    static int alive;
    CountedQuantity() { alive++; }
    ~CountedQuantity() override { alive--; }
};
int CountedQuantity::alive = 0;

struct Recorder : engine::Module {
    // Borrowed, not owned: the vector must outlive this module, since each callback writes to it.
    std::vector<std::string>* log;
    std::string name;

    Recorder(std::vector<std::string>* log, std::string name) : log(log), name(name) {
        config(0, 0, 1);
    }
    // Logs the rate as a whole number, giving entries such as "a@44100", and puts the sample time
    // on the output so that a test can read it after the step.
    void process(const ProcessArgs& args) override {
        log->push_back(name + "@" + std::to_string(static_cast<int>(args.sampleRate)));
        outputs[0].setVoltage(args.sampleTime);
    }
    void onSampleRateChange() override { log->push_back(name + " rate change"); }
    void onAdd() override { log->push_back(name + " added"); }
    void onRemove() override { log->push_back(name + " removed"); }
};

// Overrides only step(), so its count rises only if the base class's process() forwards to it.
struct LegacyStep : engine::Module {
    int steps = 0;
    void step() override { steps++; }
};

} // namespace

TEST(HostModule, ConfigSizesListsAndGivesDefaultQuantities) {
    engine::Module m;
    m.config(3, 2, 1, 4);
    EXPECT_EQ(m.params.size(), 3u);
    EXPECT_EQ(m.inputs.size(), 2u);
    EXPECT_EQ(m.outputs.size(), 1u);
    EXPECT_EQ(m.lights.size(), 4u);
    ASSERT_EQ(m.paramQuantities.size(), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        engine::ParamQuantity* q = m.paramQuantities[i];
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->module, &m);
        EXPECT_EQ(q->paramId, i);
        EXPECT_EQ(q->minValue, 0.f);
        EXPECT_EQ(q->maxValue, 1.f);
        EXPECT_EQ(q->defaultValue, 0.f);
        // Default labels count from one: parameter 0 is "#1".
        EXPECT_EQ(q->label, "#" + std::to_string(i + 1));
    }
    EXPECT_FALSE(m.inputs[0].isConnected());
}

TEST(HostModule, ConfigParamReplacesTheQuantityAndSetsTheDefault) {
    CountedQuantity::alive = 0;
    {
        engine::Module m;
        m.config(2, 0, 0);
        // A value unlike either default below, so that the final 5 can only come from configuring
        // the parameter.
        m.params[1].setValue(0.9f);
        m.configParam<CountedQuantity>(1, -5.f, 5.f, 2.f, "Pitch", " V", 0.f, 2.f, 1.f);
        // Given no label, the new quantity falls back to "#2" and does not keep "Pitch" from the
        // one it replaces.
        m.configParam<CountedQuantity>(1, 0.f, 10.f, 5.f);
        EXPECT_EQ(CountedQuantity::alive, 1) << "the first replacement must have been deleted";

        engine::ParamQuantity* q = m.paramQuantities[1];
        EXPECT_EQ(q->minValue, 0.f);
        EXPECT_EQ(q->maxValue, 10.f);
        EXPECT_EQ(q->defaultValue, 5.f);
        EXPECT_EQ(q->label, "#2");
        EXPECT_EQ(m.params[1].getValue(), 5.f);

        m.configParam(0, 0.f, 1.f, 0.f, "Level", "%", 0.f, 100.f);
        EXPECT_EQ(m.paramQuantities[0]->label, "Level");
        EXPECT_EQ(m.paramQuantities[0]->unit, "%");
    }
    EXPECT_EQ(CountedQuantity::alive, 0) << "the module must delete its quantities";
}

TEST(HostModule, DestructorSkipsNullQuantitiesOfAResizedList) {
    CountedQuantity::alive = 0;
    {
        engine::Module m;
        m.config(1, 0, 0);
        m.configParam<CountedQuantity>(0, 0.f, 1.f, 0.f);
        // Leaves indices 1 to 4 null, then only index 3 is filled. The destructor must pass over
        // the nulls and still delete the quantities at 0 and 3, though there is just one
        // parameter.
        m.paramQuantities.resize(5, nullptr);
        m.paramQuantities[3] = new CountedQuantity;
    }
    EXPECT_EQ(CountedQuantity::alive, 0);
}

TEST(HostModule, ParamQuantityClampsAndReportsItsLimits) {
    engine::Module m;
    m.config(1, 0, 0);
    m.configParam(0, -2.f, 3.f, 1.f);
    engine::ParamQuantity* q = m.paramQuantities[0];

    // The flags are read after clamping: setting -100 stores -2, which then counts as the minimum.
    struct Case {
        float set;
        float expected;
        bool min, max;
    } cases[] = {{1.5f, 1.5f, false, false},
                 {-2.f, -2.f, true, false},
                 {-100.f, -2.f, true, false},
                 {3.f, 3.f, false, true},
                 {1e30f, 3.f, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        q->setValue(c.set);
        EXPECT_EQ(q->getValue(), c.expected);
        EXPECT_EQ(m.params[0].getValue(), c.expected);
        EXPECT_EQ(q->isMin(), c.min);
        EXPECT_EQ(q->isMax(), c.max);
    }
    q->setValue(3.f);
    EXPECT_FLOAT_EQ(q->getScaledValue(), 1.f);
    // Goes back to the configured default, 1, which is neither zero nor a limit.
    q->reset();
    EXPECT_EQ(q->getValue(), 1.f);
    q->setMax();
    EXPECT_EQ(q->getValue(), 3.f);
    q->setMin();
    EXPECT_EQ(q->getValue(), -2.f);
}

TEST(HostModule, ParamQuantityWithoutItsParameterIsInert) {
    engine::ParamQuantity detached;
    detached.setValue(0.5f);
    EXPECT_EQ(detached.getValue(), 0.f);

    engine::Module m;
    m.config(2, 0, 0);
    engine::ParamQuantity* q = m.paramQuantities[1];
    // The quantity still refers to index 1, but the list now ends at index 0.
    m.params.resize(1);
    q->setValue(1.f);
    EXPECT_EQ(q->getValue(), 0.f) << "a quantity past the end of params must not touch memory";
}

TEST(HostModule, ParamQuantityDisplayScaling) {
    engine::Module m;
    m.config(1, 0, 0);
    m.configParam(0, 0.f, 1.f, 0.5f, "Level", "%", 0.f, 100.f);
    // With a base of 0 and a multiplier of 100, 0.5 is shown as 50. Typing 25 runs the other way
    // and stores 0.25.
    EXPECT_EQ(m.paramQuantities[0]->getDisplayValueString(), "50");
    EXPECT_EQ(m.paramQuantities[0]->getString(), "Level: 50%");
    m.paramQuantities[0]->setDisplayValueString("25");
    EXPECT_FLOAT_EQ(m.params[0].getValue(), 0.25f);
}

TEST(HostPort, ChannelsAndVoltages) {
    engine::Input in;
    EXPECT_EQ(in.getNormalVoltage(7.f), 7.f);
    in.setChannels(4);
    EXPECT_EQ(in.getChannels(), 0) << "a port without a cable stays disconnected";
    // Written directly to act as a plugged cable, because setChannels() leaves a port with zero
    // channels at zero.
    in.channels = 3;
    in.setVoltage(5.f, 0);
    in.setVoltage(-1.f, 2);
    EXPECT_EQ(in.getNormalVoltage(7.f), 5.f);
    // 5 + 0 - 1: the middle channel was never set.
    EXPECT_EQ(in.getVoltageSum(), 4.f);
    in.setChannels(1);
    EXPECT_EQ(in.getVoltage(2), 0.f) << "dropped channels are cleared";
    // With a single channel left, asking for channel 5 gives the voltage of channel 0.
    EXPECT_EQ(in.getPolyVoltage(5), 5.f);
}

TEST(HostEngine, StepsModulesInOrderWithTheSampleRate) {
    // Declared before the engine so that it is destroyed after it, as module a is still in the
    // engine when the test ends.
    std::vector<std::string> log;
    engine::Engine engine;
    EXPECT_EQ(engine.getSampleRate(), 44100.f);
    Recorder* a = new Recorder(&log, "a");
    Recorder* b = new Recorder(&log, "b");
    engine.addModule(a);
    engine.addModule(b);
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(engine.getModule(a->id), a);
    EXPECT_EQ(engine.getModule(b->id), b);

    engine.stepBlock(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a added", "b added", "a@44100", "b@44100", "a@44100",
                                             "b@44100"}));
    EXPECT_EQ(engine.getFrame(), 2);
    EXPECT_FLOAT_EQ(a->outputs[0].getVoltage(), 1.f / 44100.f);

    log.clear();
    engine.setSampleRate(48000.f);
    // The repeated rate, zero and NaN change nothing and notify nobody, so each module logs one
    // rate change for the four calls.
    engine.setSampleRate(48000.f);
    engine.setSampleRate(0.f);
    engine.setSampleRate(NAN);
    EXPECT_EQ(engine.getSampleRate(), 48000.f);
    EXPECT_FLOAT_EQ(engine.getSampleTime(), 1.f / 48000.f);
    engine.removeModule(b);
    engine.stepBlock(1);
    EXPECT_EQ(log,
              (std::vector<std::string>{"a rate change", "b rate change", "b removed", "a@48000"}));
    EXPECT_EQ(engine.getModule(b->id), nullptr);
    // Once removed, the module belongs to the caller again, which is also why its id could still
    // be read above.
    delete b;
}

TEST(HostEngine, DefaultProcessCallsStep) {
    engine::Engine engine;
    LegacyStep* m = new LegacyStep;
    engine.addModule(m);
    engine.stepBlock(3);
    EXPECT_EQ(m->steps, 3);
}

TEST(HostEngine, AppIsMadeOnFirstUseAndShared) {
    App* app = appGet();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(APP, app);
    ASSERT_NE(app->engine, nullptr);
    ASSERT_NE(app->window, nullptr);
    EXPECT_NE(app->window->vg, nullptr);
}

TEST(HostAsset, PluginPathsJoinTheFolderAndTheFile) {
    plugin::Plugin p;
    p.path = "/opt/rack/plugins/Drone";
    EXPECT_EQ(asset::plugin(&p, "res/Port.svg"), "/opt/rack/plugins/Drone/res/Port.svg");
}

TEST(HostColor, MultScalesColourAndKeepsAlpha) {
    NVGcolor c = color::mult(nvgRGBAf(0.5f, 1.f, 0.2f, 0.4f), 0.07f);
    EXPECT_FLOAT_EQ(c.r, 0.035f);
    EXPECT_FLOAT_EQ(c.g, 0.07f);
    EXPECT_FLOAT_EQ(c.b, 0.014f);
    EXPECT_FLOAT_EQ(c.a, 0.4f);

    // Screening computes 1 - (1 - a)(1 - b) per channel: red is 1 - 0 × 1 = 1, blue is 1 - 1 × 1 =
    // 0.
    NVGcolor s = color::screen(nvgRGBAf(1.f, 0.f, 0.f, 1.f), nvgRGBAf(0.f, 1.f, 0.f, 1.f));
    EXPECT_FLOAT_EQ(s.r, 1.f);
    EXPECT_FLOAT_EQ(s.g, 1.f);
    EXPECT_FLOAT_EQ(s.b, 0.f);
    EXPECT_EQ(color::toHexString(color::fromHexString("#1a2B3c")), "#1a2b3c");
    // Each digit of the short form is doubled. Alpha is printed only when the colour is not
    // opaque, as in the next case.
    EXPECT_EQ(color::toHexString(color::fromHexString("#abc")), "#aabbcc");
    EXPECT_EQ(color::toHexString(color::fromHexString("#ff000088")), "#ff000088");
}

TEST(HostPlugin, AddModelOwnsAndOffersModels) {
    struct Counted : plugin::Model {
        int* deleted;
        explicit Counted(int* deleted) : deleted(deleted) {}
        ~Counted() override { (*deleted)++; }
    };
    // Lives outside the block because the model's destructor writes to it when the plug-in is
    // destroyed.
    int deleted = 0;
    {
        plugin::Plugin p;
        Counted* model = new Counted(&deleted);
        model->slug = "Drone";
        p.addModel(model);
        EXPECT_EQ(model->plugin, &p);
        EXPECT_EQ(p.getModel("Drone"), model);
        // The space and the exclamation mark are dropped, leaving "Drone", but case still matters,
        // so "drone" finds nothing.
        EXPECT_EQ(p.getModel("Dr one!"), model) << "characters a slug cannot hold are ignored";
        EXPECT_EQ(p.getModel("drone"), nullptr);
        EXPECT_EQ(p.models[0], model);
    }
    EXPECT_EQ(deleted, 1);
}
