// What each path of the host-differences header gives a user, checked the same way on both hosts:
// under CTest against the Rack v1 stand-in, and by the real Rack 2 stage (scripts/real-rack2.sh)
// against Rack 2's own library, there with no window, as a headless Rack 2 builds its panels.
#include "HostDifferences.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#ifdef VELLORA_RACK2
// Rack's own part, which a plug-in may not call: tests/real-rack2/Rack2Engine.cpp.
void startRack2Engine();
void setRack2SampleRate(float rate);
#endif

namespace {

#ifdef VELLORA_RACK2
struct Rack2Library : ::testing::Environment {
    void SetUp() override { startRack2Engine(); }
};
::testing::Environment* const rack2Library = ::testing::AddGlobalTestEnvironment(new Rack2Library);
#endif

/// A module with two parameters, 0 to 10 and 0 to 3.
struct TwoParameters : engine::Module {
    TwoParameters() {
        config(2, 0, 0, 0);
        configParam(0, 0.f, 10.f, 5.f);
        configParam(1, 0.f, 3.f, 0.f);
    }
};

TEST(HostDifferences, WidgetsShowTheirParameterFromTheNextFrameOn) {
    const float nan = std::nanf("");
    const struct {
        const char* name;
        bool withModule;
        int index;
        float value;
        float shown;
    } cases[] = {
        {"the bound parameter", true, 0, 7.5f, 7.5f},
        {"the second parameter", true, 1, 2.f, 2.f},
        {"no module (a preview)", false, 0, 7.5f, 0.f},
        {"an index the module lacks", true, 2, 7.5f, 0.f},
        {"a negative index", true, -1, 7.5f, 0.f},
        {"a value that is not a number", true, 0, nan, 0.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoParameters module;
        app::Knob knob;
        velloraBindParameter(knob, c.withModule ? &module : NULL, c.index);
        if (c.index >= 0 && c.index < 2)
            module.params[c.index].value = c.value;
        // A frame: the host steps its widgets, then draws them.
        knob.step();
        EXPECT_EQ(velloraShownValue(knob), c.shown);
    }
}

TEST(HostDifferences, ASeededValueGivesWayToTheParameter) {
    TwoParameters module;
    app::Switch combo;
    velloraSeedShownValue(combo, 2.f);
    velloraBindParameter(combo, &module, 1);
    module.params[1].value = 3.f;
    combo.step();
    EXPECT_EQ(velloraShownValue(combo), 3.f);
}

TEST(HostDifferences, PanelArtLoadsAndIsCached) {
#ifdef VELLORA_RACK2
    ASSERT_EQ(APP->window, nullptr) << "as in a headless Rack 2";
#endif
    const std::string path = VELLORA_SOURCE_DIR "/res/Port.svg";
    std::shared_ptr<Svg> svg = velloraLoadSvg(path);
    ASSERT_TRUE(svg);
    ASSERT_NE(svg->handle, nullptr);
    EXPECT_GT(svg->handle->width, 0.f);
    EXPECT_EQ(velloraLoadSvg(path), svg);
}

/// Resizes its lists after configuring them, as the plug-in's module does, and counts the calls
/// that bring it to the engine's rate.
struct ResizedModule : VelloraHostModule {
    int rateFollowed = 0;
    float rateSeen = 0.f;

    ResizedModule() {
        config(0, 2, 2, 2);
        inputs.resize(3);
        outputs.resize(1);
        lights.resize(4);
        VelloraControl in("cvinput");
        in.channel = "in";
        VelloraControl out("cvoutput");
        out.channel = "out";
        describePorts({in, in, in}, {out});
    }
    void followEngineSampleRate() override {
        ++rateFollowed;
        rateSeen = APP->engine->getSampleRate();
    }
};

TEST(HostDifferences, PortsKeepTheirLengthsOnceDescribed) {
    ResizedModule module;
    EXPECT_EQ(module.inputs.size(), 3u);
    EXPECT_EQ(module.outputs.size(), 1u);
    EXPECT_EQ(module.lights.size(), 4u);
#ifdef VELLORA_RACK2
    // Rack 2 finds a port's or a light's description by its index: one for each, ports named.
    ASSERT_EQ(module.inputInfos.size(), 3u);
    ASSERT_EQ(module.outputInfos.size(), 1u);
    EXPECT_EQ(module.lightInfos.size(), 4u);
    EXPECT_EQ(module.inputInfos[2]->getFullName(), "in input");
    EXPECT_EQ(module.outputInfos[0]->getFullName(), "out output");
#endif
}

void setEngineRate(float rate) {
#ifdef VELLORA_RACK2
    setRack2SampleRate(rate);
#else
    APP->engine->setSampleRate(rate);
#endif
}

TEST(HostDifferences, EveryChangeOfTheEngineRateReachesTheModule) {
    ResizedModule* module = new ResizedModule;
    APP->engine->addModule(module);
    // Rack 2 also sends the rate when it adds a module; Rack v1 does not.
    const int afterAdding = module->rateFollowed;
    setEngineRate(48000.f);
    EXPECT_EQ(module->rateFollowed, afterAdding + 1);
    EXPECT_EQ(module->rateSeen, 48000.f);
    APP->engine->removeModule(module);
    delete module;
    setEngineRate(44100.f);
}

} // namespace
