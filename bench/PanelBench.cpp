// The panel's cost: building it, recording one frame of it, and rendering that frame. A frame at
// 60 fps lasts 16.7 ms for the whole rack; one panel should take well under 1% of it.
#include "BenchSupport.hpp"
#include "VelloraRackModule.hpp"
#include "VelloraRackWidget.hpp"

#include <benchmark/benchmark.h>
#include <standin/DrawingRecorder.hpp>
#include <standin/RasterRenderer.hpp>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace {

// About 16,666,667 ns, the time budget against which panelRecordFrame states its share.
const double FRAME_NS = 1e9 / 60.0;

/// Fifty widgets, every kind of control among them.
const char* const PANEL_INSTRUMENT = R"(form size(180, 380), colour(36, 41, 48, 255)
screw bounds(15, 0, 15, 15)
screw bounds(150, 0, 15, 15)
screw bounds(15, 365, 15, 15)
screw bounds(150, 365, 15, 15)
groupbox bounds(6, 20, 168, 100), text("OSCILLATOR"), colour(0, 0, 0, 46), outlinecolour(96, 106, 118, 255)
groupbox bounds(6, 124, 168, 100), text("FILTER"), colour(0, 0, 0, 46), outlinecolour(96, 106, 118, 255)
groupbox bounds(6, 228, 168, 90), text("ENVELOPE"), colour(0, 0, 0, 46), outlinecolour(96, 106, 118, 255)
image bounds(10, 2, 16, 16), file("res/DemoLogo.svg")
label bounds(30, 2, 120, 14), text("FIFTY WIDGETS")
label bounds(8, 322, 40, 12), text("IN 1")
label bounds(50, 322, 40, 12), text("IN 2")
label bounds(92, 322, 40, 12), text("OUT 1")
label bounds(134, 322, 40, 12), text("OUT 2")
label bounds(8, 106, 50, 12), text("COARSE")
label bounds(64, 106, 50, 12), text("FINE")
label bounds(120, 106, 50, 12), text("SHAPE")
label bounds(8, 210, 160, 12), text("a longer caption that wraps over rows")
label bounds(8, 304, 160, 12), text("A D S R")
rslider bounds(10, 36, 48, 66), channel("k1"), range(0, 1, 0.5, 1, 0.01), text("ONE")
rslider bounds(64, 36, 48, 66), channel("k2"), range(0, 1, 0.2, 1, 0.01), text("TWO")
rslider bounds(118, 36, 48, 66), channel("k3"), range(0, 1, 0.8, 1, 0.01), text("THREE")
rslider bounds(10, 140, 48, 66), channel("k4"), range(0, 10, 5, 1, 1), text("FOUR")
rslider bounds(64, 140, 48, 66), channel("k5"), range(0, 1, 0.5, 1, 0.01), text("FIVE")
rslider bounds(118, 140, 48, 66), channel("k6"), range(0, 1, 0.1, 1, 0.01), text("SIX")
rslider bounds(10, 236, 36, 60), channel("k7"), range(0, 2, 0.1, 1, 0.01), text("A")
rslider bounds(50, 236, 36, 60), channel("k8"), range(0, 2, 0.3, 1, 0.01), text("D")
rslider bounds(90, 236, 36, 60), channel("k9"), range(0, 1, 0.7, 1, 0.01), text("S")
rslider bounds(130, 236, 36, 60), channel("k10"), range(0, 4, 1, 1, 0.01), text("R")
rslider bounds(10, 340, 30, 36), channel("k11"), range(0, 1, 0.5, 1, 0.01)
rslider bounds(140, 340, 30, 36), channel("k12"), range(0, 1, 0.5, 1, 0.01)
button bounds(10, 120, 36, 16), channel("b1"), text("OFF", "ON")
button bounds(50, 120, 36, 16), channel("b2"), text("OFF", "ON")
button bounds(90, 120, 36, 16), channel("b3"), text("GATE", "DRONE")
button bounds(130, 120, 36, 16), channel("b4"), text("A", "B")
checkbox bounds(10, 224, 36, 12), channel("c1"), text("SUB")
checkbox bounds(50, 224, 36, 12), channel("c2"), text("SYNC")
checkbox bounds(90, 224, 36, 12), channel("c3"), text("FM")
checkbox bounds(130, 224, 36, 12), channel("c4"), text("RING")
combobox bounds(10, 20, 60, 14), channel("w1"), text("SAW", "SQUARE", "SINE"), range(1, 3, 1, 1, 1)
combobox bounds(74, 20, 60, 14), channel("w2"), text("LP", "BP", "HP"), range(1, 3, 2, 1, 1)
combobox bounds(10, 124, 60, 14), channel("w3"), text("12 DB", "24 DB"), range(1, 2, 1, 1, 1)
light bounds(150, 24, 10, 10), channel("l1"), colour(255, 140, 26, 255)
light bounds(150, 128, 10, 10), channel("l2"), colour(40, 255, 40, 255)
light bounds(150, 232, 10, 10), channel("l3"), colour(40, 40, 255, 255)
light bounds(160, 2, 10, 10), channel("l4"), colour(255, 40, 40, 255)
cvinput bounds(12, 338, 25, 25), channel("in1")
cvinput bounds(54, 338, 25, 25), channel("in2")
cvoutput bounds(96, 338, 25, 25), channel("out1")
cvoutput bounds(138, 338, 25, 25), channel("out2")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 32
nchnls = 1
0dbfs = 1

instr 1
    chnset 0.25, "l1"
    chnset 0.5, "l2"
    chnset 0.75, "l3"
    chnset 1, "l4"
    a1 chnget "in1"
    a2 chnget "in2"
    chnset a1, "out1"
    chnset a2, "out2"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
)";

/// Deletes a panel without the module, which stays the fixture's for the next panel.
struct KeepModule {
    void operator()(VelloraRackWidget* panel) const {
        // Rack's ModuleWidget deletes the module it points to, so the pointer has to be cleared
        // before the delete. Otherwise the fixture's unique_ptr would be left with a dangling
        // pointer and free the same module again.
        panel->module = nullptr;
        delete panel;
    }
};
using Panel = std::unique_ptr<VelloraRackWidget, KeepModule>;

/// The 50-widget module, run for a few periods so that its lights are lit.
class PanelFixture {
public:
    // The folder member is declared before the module, so pluginInstance already names the panel
    // instrument when the module is constructed in the body. Destruction runs the other way, and
    // the folder outlives the module.
    PanelFixture() : folder(PANEL_INSTRUMENT) {
        APP->engine->setSampleRate(48000.f);
        bench::QuietOutput quiet;
        module.reset(new VelloraRackModule());
        rack::engine::Module::ProcessArgs args = {48000.f, 1.f / 48000.f};
        // The module is stepped by hand, without being added to the engine. At 32 samples per
        // period, 256 samples make 8 periods, enough for the orchestra's constant light values to
        // arrive.
        for (int i = 0; i < 256; ++i) {
            module->process(args);
        }
    }

    ~PanelFixture() {
        // The module is released explicitly while output is still silenced; left to the member's
        // own destruction, it would go only after quiet had ended.
        bench::QuietOutput quiet;
        module.reset();
    }

    bool ready() const { return module->instrument->status() == 0; }

    // The panel borrows the module, so it must be gone before the fixture is. The benchmarks
    // ensure this by declaring their Panel after the fixture.
    Panel buildPanel() { return Panel(new VelloraRackWidget(module.get())); }

    bench::PluginFolder folder;
    std::unique_ptr<VelloraRackModule> module;
};

// Does one frame's work as the host would: step lets the widgets update themselves, then draw
// issues their drawing calls to vg. The clip box starts at the origin and spans the whole panel,
// so no widget is left out for lying outside the visible area.
void drawFrame(rack::app::ModuleWidget* panel, NVGcontext* vg) {
    panel->step();
    rack::widget::Widget::DrawArgs args;
    args.vg = vg;
    args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), panel->box.size);
    panel->draw(args);
}

void panelBuild(benchmark::State& state) {
    PanelFixture fixture;
    if (!fixture.ready()) {
        state.SkipWithError("the panel instrument did not compile");
        return;
    }
    // Fonts and panel art are cached by the window after the first panel, as in the host.
    bench::QuietOutput quiet;
    // The returned panel is a temporary and is destroyed at the end of this statement, leaving
    // only the caches warm.
    fixture.buildPanel();
    size_t widgets = 0;
    for (auto _ : state) {
        Panel panel = fixture.buildPanel();
        state.PauseTiming();
        widgets = panel->children.size();
        // Deleting the panel here keeps its destruction out of the measurement. Left to the end of
        // the scope, it would happen after timing resumes. The child count is read just before,
        // while the panel still exists.
        panel.reset();
        state.ResumeTiming();
    }
    state.counters["children"] = static_cast<double>(widgets);
}
BENCHMARK(panelBuild)->Unit(benchmark::kMicrosecond);

/// The fixture's panel, built quietly, with one frame recorded into a new context (the caller
/// deletes it); null, with the benchmark marked as failed, when the instrument did not compile.
NVGcontext* recordFirstFrame(benchmark::State& state, PanelFixture& fixture, Panel* panel) {
    if (!fixture.ready()) {
        state.SkipWithError("the panel instrument did not compile");
        return nullptr;
    }
    {
        // The inner scope ends the silence as soon as the panel is built, so output is back to
        // normal before the frame is recorded.
        bench::QuietOutput quiet;
        *panel = fixture.buildPanel();
    }
    NVGcontext* vg = standin::createRecordingContext();
    // The recorded commands stay in the context on return: panelRecordFrame counts them and then
    // clears them, while panelRenderFrame renders them again and again.
    drawFrame(panel->get(), vg);
    return vg;
}

void panelRecordFrame(benchmark::State& state) {
    PanelFixture fixture;
    Panel panel;
    NVGcontext* vg = recordFirstFrame(state, fixture, &panel);
    if (!vg)
        return;
    // The count is taken before the recording is cleared, and comes from the first frame alone.
    const size_t commands = standin::recordedCommands(vg).size();
    standin::clearRecording(vg);
    double totalNs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        drawFrame(panel.get(), vg);
        // Each frame must start from an empty recording, or the command list would grow with every
        // iteration. The clearing lies inside the timed span, so frame_us includes it.
        standin::clearRecording(vg);
        totalNs +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
    }
    standin::deleteRecordingContext(vg);
    // This is a mean over all iterations, so one slow frame raises it, unlike the medians used for
    // the module.
    double frameNs = totalNs / static_cast<double>(state.iterations());
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["frame_us"] = frameNs / 1e3;
    // A frame of 50,000 ns, for example, gives 100 * 50,000 / 16,666,667, or 0.3 percent.
    state.counters["share_of_60fps_%"] = 100.0 * frameNs / FRAME_NS;
}
BENCHMARK(panelRecordFrame)->Unit(benchmark::kMicrosecond);

// Times only the rasterising. One frame is recorded up front and the same commands are rendered in
// each iteration, with no step or draw in the loop, so the result does not overlap with
// panelRecordFrame.
void panelRenderFrame(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0));
    PanelFixture fixture;
    Panel panel;
    NVGcontext* vg = recordFirstFrame(state, fixture, &panel);
    if (!vg)
        return;
    // Rounding up keeps a fractional last column or row from being cut off: a width of 180.5
    // becomes 181. The scale is passed separately and is not included here.
    const int width = static_cast<int>(std::ceil(panel->box.size.x));
    const int height = static_cast<int>(std::ceil(panel->box.size.y));
    for (auto _ : state) {
        standin::RasterImage image = standin::renderRecording(standin::recordedCommands(vg), width,
                                                              height, scale, nvgRGBA(0, 0, 0, 0));
        // Marks the pixels as used, so the compiler cannot drop the rendering as work without a
        // result.
        benchmark::DoNotOptimize(image.pixels.data());
    }
    standin::deleteRecordingContext(vg);
}
BENCHMARK(panelRenderFrame)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies the main function, which runs the benchmarks registered by the BENCHMARK lines above.
BENCHMARK_MAIN();
