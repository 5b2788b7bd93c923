// The panel and its widgets: each test draws into a recording NanoVG context and reads back what
// was drawn. Assets come from a plug-in folder of the test's own (res/ linked to the source tree's
// art); the modules are real ones, compiling their instrument with Csound.
#include "PluginFolder.hpp"
#include "VelloraRackWidget.hpp"

#include <standin/DrawingRecorder.hpp>
#include <standin/RasterRenderer.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using standin::DrawCommand;

// The row a knob prints before and after its label. It ends in a newline but the label doesn't, so
// "Cutoff" and the closing row share a line in the expected output.
const char* const PLUS_LINE = "++++++++++++++++++++++++++++++\n";

// Puts the widget lines ahead of a minimal Csound document. The `i1 0 z` score line keeps
// instrument 1 on indefinitely, so a module loaded from this text goes on running however many
// samples a test processes.
std::string orchestra(const std::string& widgets) {
    return widgets + "\n<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
                     "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n"
                     "</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

// Empty `bounds` leave the constructor's default rectangle in place, which tests such as the
// button's and the light's rely on for their expected coordinates.
VelloraControl control(const std::string& type, std::vector<int> bounds = {}) {
    VelloraControl c(type);
    c.type = type;
    if (!bounds.empty())
        c.bounds = bounds;
    return c;
}

// Returns pointers into `commands` rather than copies, so the vector must outlive the result.
// Passing `draw(...)` directly works only while the pointers are used within the same full
// expression, because the temporary vector is destroyed at its end.
std::vector<const DrawCommand*> named(const std::vector<DrawCommand>& commands,
                                      const std::string& name) {
    std::vector<const DrawCommand*> found;
    for (const DrawCommand& command : commands) {
        if (command.name == name)
            found.push_back(&command);
    }
    return found;
}

/// The colour of each fill, in drawing order.
std::vector<NVGcolor> fills(const std::vector<DrawCommand>& commands) {
    // NanoVG stores a flat colour as a paint whose inner and outer colours are the same, so the
    // inner colour is the whole answer for a flat fill. For a gradient fill it is only the
    // starting colour.
    std::vector<NVGcolor> colours;
    for (const DrawCommand* fill : named(commands, "fill"))
        colours.push_back(fill->state.fill.innerColor);
    return colours;
}

// Rounds to 0..255 so that colours compare as readable strings without float noise: a component of
// 0.5 becomes 127.5 and then 128. Differences smaller than half a level go unnoticed, so the light
// test compares its dimmed halo colour with EXPECT_NEAR instead.
std::string rgba(NVGcolor c) {
    return std::to_string(std::lround(c.r * 255)) + "," + std::to_string(std::lround(c.g * 255)) +
           "," + std::to_string(std::lround(c.b * 255)) + "," +
           std::to_string(std::lround(c.a * 255));
}

// Compares the leading arguments only: a command may carry more than `expected` lists, but not
// fewer. A failed ASSERT here returns from this helper alone, so the calling test carries on with
// its next statement.
void expectArgs(const DrawCommand* command, std::vector<float> expected) {
    ASSERT_NE(command, nullptr);
    ASSERT_GE(command->args.size(), expected.size()) << command->name;
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_NEAR(command->args[i], expected[i], 1e-4) << command->name << " argument " << i;
}

// Gives a test its plug-in folder and recording context. Widgets and modules are locals of the
// test body, so they are destroyed before TearDown removes the context and then the folder they
// were built against.
class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // `withFont` is read here and nowhere later, so a fixture that wants the folder without a
        // font must change the flag before this runs.
        rig.reset(new support::PluginFolder("panel", withFont
                                                         ? support::PluginFolder::PANEL_ART
                                                         : support::PluginFolder::PANEL_ART_WITHOUT_FONT));
        folder = rig->path();
        vg = standin::createRecordingContext();
    }

    void TearDown() override {
        standin::deleteRecordingContext(vg);
        rig.reset();
    }

    /// A live module compiled from `text`; the panel built for it takes ownership.
    VelloraRackModule* load(const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the module's constructor runs. Opening it truncates the previous text,
        // which lets a test call `load` repeatedly in a loop.
        std::ofstream(folder / "panel.csd") << text;
        return new VelloraRackModule();
    }

    // A template rather than a function taking `widget::Widget&`: the knob and the switches
    // inherit from both a Rack parameter widget and FramebufferWidget, each with a Widget base of
    // its own, so a conversion to one Widget would be ambiguous.
    template <class TWidget> std::vector<DrawCommand> draw(TWidget& widget) {
        // Inside a save and restore, as a parent draws its children, so that no state set by
        // one drawing leaks into the next.
        nvgSave(vg);
        // Discards what earlier drawing recorded, so the result holds the commands of this one
        // call. The list is returned by value, so a later `draw` doesn't disturb results a test
        // still holds.
        standin::clearRecording(vg);
        widget::Widget::DrawArgs args;
        args.vg = vg;
        widget.draw(args);
        std::vector<DrawCommand> commands = standin::recordedCommands(vg);
        nvgRestore(vg);
        return commands;
    }

    // Must be settled before PanelFixture::SetUp runs; changing it in a test body has no effect on
    // the folder already made.
    bool withFont = true;
    std::unique_ptr<support::PluginFolder> rig;
    fs::path folder;
    NVGcontext* vg = NULL;
};

// These empty classes share the fixture unchanged and exist to group the tests under separate
// suite names.
class VelloraRackWidgetTest : public PanelFixture {};
class VelloraDecorationTest : public PanelFixture {};
class VelloraRotarySliderTest : public PanelFixture {};
class VelloraLightTest : public PanelFixture {};
class VelloraSwitchTest : public PanelFixture {};

class VelloraPanelWithoutFontTest : public PanelFixture {
protected:
    void SetUp() override {
        // Set before the base SetUp, which picks the art list from this flag. In the other order
        // the folder would be built with the font and the test would prove nothing.
        withFont = false;
        PanelFixture::SetUp();
    }
};

// Rack builds a module's browser preview with a null module, so the widget must work without
// controls, parameters or ports. What remains is the panel image at the default width of 120.
TEST_F(VelloraRackWidgetTest, PreviewIsTheBarePanel) {
    VelloraRackWidget panel(NULL);
    EXPECT_EQ(panel.module, nullptr);
    EXPECT_FLOAT_EQ(panel.box.size.x, 120.f);
    ASSERT_EQ(panel.children.size(), 1u);
    EXPECT_EQ(panel.children.front(), panel.panel);
    EXPECT_TRUE(panel.params.empty());
    EXPECT_TRUE(panel.inputs.empty());
    EXPECT_TRUE(panel.outputs.empty());
}

// Parameters, inputs, outputs and lights are numbered separately, in the order of their lines. k0,
// b1, c2 and m3 therefore become parameters 0 to 3 although other lines stand between them, and
// in1 is input 1 although an output precedes it. Lines that create no widget must not use up a
// number, or the ones after them would bind to the wrong entry.
TEST_F(VelloraRackWidgetTest, IndicesCountEachKindInListOrder) {
    VelloraRackModule* module = load(orchestra(R"(rslider channel("k0")
label text("caption")
cvinput bounds(10, 300, 0, 0) channel("in0")
button channel("b1")
cslider channel("ignored")
light channel("led0")
cvoutput bounds(50, 300, 0, 0) channel("out0")
checkbox channel("c2")
Rslider channel("wrong case")
cvinput bounds(90, 300, 0, 0) channel("in1")
xslider channel("unknown")
combobox channel("m3") text("a", "b")
light channel("led1")
screw bounds(5, 6, 0, 0))"));
    // Building the panel prints to standard output; the text is captured and dropped here because
    // other tests check it. GoogleTest allows one capture at a time, so each one must be closed
    // before the next is opened.
    testing::internal::CaptureStdout();
    VelloraRackWidget panel(module);
    testing::internal::GetCapturedStdout();

    // An ASSERT, because the loop below indexes `expectedKinds` and `kindMatches`, which have four
    // entries each.
    ASSERT_EQ(panel.params.size(), 4u);
    const char* expectedKinds[] = {"knob", "button", "checkbox", "combobox"};
    for (size_t i = 0; i < panel.params.size(); i++) {
        SCOPED_TRACE(expectedKinds[i]);
        app::ParamWidget* param = panel.params[i];
        // Comparing the quantity pointers shows which module parameter the widget is bound to,
        // which the widget's place in the list alone would not.
        EXPECT_EQ(param->paramQuantity, module->paramQuantities[i]) << "parameter " << i;
        // One cast per kind, in the same order as `expectedKinds`. Only entry i is asserted, so
        // widget 0 must be a knob, widget 1 a button, and so on.
        bool kindMatches[] = {dynamic_cast<VelloraRotarySlider*>(param) != nullptr,
                              dynamic_cast<VelloraButton*>(param) != nullptr,
                              dynamic_cast<VelloraCheckbox*>(param) != nullptr,
                              dynamic_cast<VelloraCombobox*>(param) != nullptr};
        EXPECT_TRUE(kindMatches[i]);
    }

    ASSERT_EQ(panel.inputs.size(), 2u);
    ASSERT_EQ(panel.outputs.size(), 1u);
    EXPECT_EQ(panel.inputs[0]->portId, 0);
    EXPECT_EQ(panel.inputs[1]->portId, 1);
    EXPECT_EQ(panel.inputs[1]->type, app::PortWidget::INPUT);
    EXPECT_FLOAT_EQ(panel.inputs[1]->box.pos.x, 90.f);
    EXPECT_FLOAT_EQ(panel.inputs[1]->box.pos.y, 300.f);
    EXPECT_EQ(panel.outputs[0]->portId, 0);
    EXPECT_EQ(panel.outputs[0]->type, app::PortWidget::OUTPUT);
    EXPECT_EQ(panel.outputs[0]->module, module);
    // The port's line gave a width and height of 0, so a width above 20 can't have come from its
    // bounds.
    EXPECT_GT(panel.inputs[0]->box.size.x, 20.f) << "the port takes the size of its picture";

    std::vector<int> lightIds;
    int labels = 0;
    int screws = 0;
    // Lights, labels and screws are picked out of the child list by type. Children keep the order
    // they were added in, so the collected light ids also show that led0 was added before led1.
    for (widget::Widget* child : panel.children) {
        if (VelloraLight* light = dynamic_cast<VelloraLight*>(child)) {
            lightIds.push_back(light->firstLightId);
            EXPECT_EQ(light->module, module);
        }
        if (dynamic_cast<VelloraLabel*>(child))
            labels++;
        if (VelloraScrew* screw = dynamic_cast<VelloraScrew*>(child)) {
            screws++;
            EXPECT_FLOAT_EQ(screw->box.pos.x, 5.f);
            EXPECT_FLOAT_EQ(screw->box.pos.y, 6.f);
        }
    }
    EXPECT_EQ(lightIds, (std::vector<int>{0, 1}));
    EXPECT_EQ(labels, 1);
    EXPECT_EQ(screws, 1);
    // The panel image, then one widget per drawable line: 4 parameters, 3 ports, 2 lights, a
    // label and a screw. The cslider, the miscased rslider and the xslider create nothing.
    EXPECT_EQ(panel.children.size(), 1u + 11u);
    EXPECT_FLOAT_EQ(panel.box.size.x, 120.f) << "no form line";

    // An index the module does not have binds to nothing rather than reading past its list.
    testing::internal::CaptureStdout();
    // The module has parameters 0 to 3, so 4 is the first index past the end.
    VelloraRotarySlider stray(control("rslider"), module, 4);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(stray.paramQuantity, nullptr);
}

// Runs one panel through three module states: a running instrument shows no notice, while a failed
// compile and a finished score each show a headline and an explanation in separate text boxes.
TEST_F(VelloraRackWidgetTest, SilentModuleShowsWhyOverTheLowerPart) {
    const std::string widgets = "cvoutput bounds(10, 300, 25, 25) channel(\"out\")";
    const std::string header = "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
                               "sr = 44100\nksmps = 32\n0dbfs = 1\ninstr 1\n";
    struct Case {
        const char* name;
        std::string text;
        // One string per text box in drawing order, with the wrapped rows joined again by single
        // spaces.
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"running", orchestra(widgets), {}},
        {"compile failed",
         widgets + "\n" + header + "a1 oscili 0.5, 440\na2 a1 a1\nendin\n</CsInstruments>\n" +
             "<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n",
         {"Csound could not compile", "line 11: syntax error, unexpected T_IDENT (token \"a1\")"}},
        {"performance ended",
         widgets + "\n" + header + "chnset a(0.5), \"out\"\nendin\n</CsInstruments>\n" +
             "<CsScore>\ni1 0 0.01\n</CsScore>\n</CsoundSynthesizer>\n",
         {"Csound performance ended at 0.010 s:",
          "the score is over; keep the instrument on with i1 0 z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capture starts before the module is made, so output from compiling, building the panel
        // and processing is all kept out of the test log.
        testing::internal::CaptureStdout();
        VelloraRackModule* module = load(c.text);
        VelloraRackWidget panel(module);
        engine::Module::ProcessArgs args = {44100.f, 1.f / 44100.f};
        // 1000 samples at 44100 Hz last about 22.7 ms, well past the 10 ms score of the
        // "performance ended" case. With fewer than 441 samples that score would not have run out.
        for (int i = 0; i < 1000; i++)
            module->process(args);
        testing::internal::GetCapturedStdout();

        // The port draws no text: every text box is the notice's.
        std::vector<DrawCommand> commands = draw(panel);
        std::vector<std::string> shown;
        // Each starts at the opposite edge of the 380-high panel, so the first row replaces both
        // values.
        float top = 380.f, bottom = 0.f;
        for (const DrawCommand* box : named(commands, "textBox")) {
            std::string joined;
            for (const standin::TextRow& row : box->rows) {
                // The notice keeps a margin of 6 on either side: on the default 120-wide panel a
                // row may be at most 108 wide and starts no further left than 6.
                EXPECT_LE(row.width, panel.box.size.x - 12) << "wrapped to the panel: " << row.text;
                EXPECT_GE(row.x, 6.f);
                top = std::min(top, row.y);
                bottom = std::max(bottom, row.y);
                joined += (joined.empty() ? "" : " ") + row.text;
            }
            shown.push_back(joined);
        }
        EXPECT_EQ(c.shown, shown);
        // The running case records no text boxes, so `back()` below would be called on an empty
        // vector without this guard.
        if (!c.shown.empty()) {
            EXPECT_GT(top, 380.f / 2) << "over the lower part";
            EXPECT_LT(bottom, 300.f) << "clear of the port at y 300, whose plug would hide it";
            EXPECT_GT(named(commands, "textBox").back()->rows.size(), 1u) << "the error wraps";
        }
    }
}

// A form's size sets the panel width, and a missing or zero size leaves the default 120. The
// printed number is the width from the form's bounds, not its size: `size(180) bounds(0, 0, 64,
// 10)` prints 64, and a line without bounds prints 100. With two form lines both print, but the
// later one decides the width.
TEST_F(VelloraRackWidgetTest, FormLinesSetWidthBackgroundAndPrintTheirBoundsWidth) {
    struct Case {
        const char* name;
        const char* widgets;
        float panelWidth;
        // Larger than the panel: the form widget's box is the panel width times 2.9527559, so a
        // 300-wide panel carries a form about 885.8 wide.
        float formWidth;
        const char* printed;
    };
    const Case cases[] = {
        {"size without bounds", "form size(300)", 300.f, 300 * 2.9527559f, "\n100\n"},
        {"bounds width printed", "form size(180) bounds(0, 0, 64, 10)", 180.f, 180 * 2.9527559f,
         "\n64\n"},
        {"no size", "form colour(1, 2, 3, 255)", 120.f, 120 * 2.9527559f, "\n100\n"},
        {"zero size", "form size(0)", 120.f, 120 * 2.9527559f, "\n100\n"},
        {"the last form wins", "form size(90)\nform size(150)", 150.f, 150 * 2.9527559f,
         "\n100\n\n100\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded before the capture begins, unlike in the notice test, because the output is
        // compared exactly and must hold only what building the panel prints.
        VelloraRackModule* module = load(orchestra(c.widgets));
        testing::internal::CaptureStdout();
        VelloraRackWidget panel(module);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_FLOAT_EQ(panel.box.size.x, c.panelWidth);

        // The last child is the form of the last line, and it pairs with `controls.back()` in the
        // colour check below.
        VelloraForm* form = dynamic_cast<VelloraForm*>(panel.children.back());
        ASSERT_NE(form, nullptr);
        EXPECT_FLOAT_EQ(form->box.pos.x, 0.f);
        EXPECT_FLOAT_EQ(form->box.pos.y, 0.f);
        EXPECT_FLOAT_EQ(form->box.size.x, c.formWidth);
        EXPECT_FLOAT_EQ(form->box.size.y, 379.42914f);

        std::vector<DrawCommand> commands = draw(*form);
        expectArgs(named(commands, "rect").at(0), {0, 0, c.formWidth, 379.42914f});
        EXPECT_EQ(rgba(fills(commands).at(0)), rgba(module->controls.back().colour));
    }
}

// The value arc ends at start + sweep * value / |maximum|, with no clamping. For value 5 and
// maximum 10 that is 2.0944 + 0.5 * 5.2465 = 4.7177, and for value 3 and maximum 2 it goes half a
// sweep past the end. A zero maximum would divide by zero and an unseen value is NaN, so both must
// draw the empty arc at `start`. Width 45 gives a radius of 22, so half the width is truncated.
TEST_F(VelloraRotarySliderTest, GeometryFollowsSizeValueAndMaximum) {
    const double start = 2.094395160675049;
    const double sweep = 5.246459877490997;
    struct Case {
        const char* name;
        std::vector<int> bounds;
        float maximum;
        float value;
        float cx, cy, r;
        double angle;
    };
    const Case cases[] = {
        {"default size at 0", {0, 0, 80, 80}, 1, 0, 40, 30, 40, start},
        {"at the maximum", {0, 0, 80, 80}, 1, 1, 40, 30, 40, start + sweep},
        {"width 45", {5, 7, 45, 60}, 10, 5, 22, 22, 22, start + 0.5 * sweep},
        {"above the maximum is not clamped", {0, 0, 80, 80}, 2, 3, 40, 30, 40, start + 1.5 * sweep},
        {"below zero is not clamped", {0, 0, 80, 80}, 1, -0.5f, 40, 30, 40, start - 0.5 * sweep},
        {"negative maximum uses its magnitude",
         {0, 0, 80, 80},
         -4,
         2,
         40,
         30,
         40,
         start + 0.5 * sweep},
        {"zero maximum draws empty", {0, 0, 80, 80}, 0, 0.5f, 40, 30, 40, start},
        {"no value seen yet without a parameter", {0, 0, 80, 80}, 1, NAN, 40, 30, 40, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelloraControl k = control("rslider", c.bounds);
        // Entry 1 of `range` is the maximum; entry 4, used by the snap test, is the increment.
        k.range[1] = c.maximum;
        testing::internal::CaptureStdout();
        VelloraRotarySlider knob(k, NULL, 0);
        testing::internal::GetCapturedStdout();
        // The knob has no parameter to ask, so its drawing follows `dirtyValue`, set here by hand.
        knob.dirtyValue = c.value;
        // The knob has two `box` members, one per base class, so each access must say which it
        // means. Position is checked through Knob and size through FramebufferWidget.
        EXPECT_FLOAT_EQ(knob.app::Knob::box.pos.x, c.bounds[0]);
        EXPECT_FLOAT_EQ(knob.app::Knob::box.pos.y, c.bounds[1]);
        EXPECT_FLOAT_EQ(knob.widget::FramebufferWidget::box.size.x, c.bounds[2]);
        EXPECT_FLOAT_EQ(knob.widget::FramebufferWidget::box.size.y, c.bounds[3]);

        std::vector<DrawCommand> commands = draw(knob);
        std::vector<const DrawCommand*> arcs = named(commands, "arc");
        ASSERT_EQ(arcs.size(), 3u) << standin::dumpCommands(commands);
        // The first and last arcs span the full sweep whatever the value is; only the middle one
        // follows it. NanoVG's y axis points down, so NVG_CW runs clockwise on screen.
        expectArgs(arcs[0], {c.cx, c.cy, c.r, 2.0943952f, 7.3408551f, NVG_CW});
        expectArgs(arcs[1], {c.cx, c.cy, c.r, 2.0943952f, static_cast<float>(c.angle), NVG_CW});
        expectArgs(arcs[2], {c.cx, c.cy, c.r, 2.0943952f, 7.3408551f, NVG_CW});

        std::vector<const DrawCommand*> circles = named(commands, "circle");
        ASSERT_EQ(circles.size(), 3u);
        expectArgs(circles[0], {c.cx, c.cy, 0.6f * c.r});
        expectArgs(circles[1], {c.cx, c.cy, 0.6f * c.r - 1});
        // The pointer dot lies on the line at the value's angle. With a radius of 40 its centre is
        // 17 from the knob's centre and its own radius is 6, so its far edge reaches 23, just the
        // radius of the inner hub circle.
        expectArgs(circles[2], {static_cast<float>(c.cx + std::cos(c.angle) * 0.425 * c.r),
                                static_cast<float>(c.cy + std::sin(c.angle) * 0.425 * c.r),
                                static_cast<float>(0.15 * c.r)});

        std::vector<NVGcolor> colours = fills(commands);
        // Three arcs and three circles make six shapes, but only five are filled; the remaining
        // one is the outline, checked through its stroke.
        ASSERT_EQ(colours.size(), 5u);
        EXPECT_EQ(rgba(colours[0]), "0,0,0,255");
        EXPECT_EQ(rgba(colours[1]), "0,128,0,255");
        EXPECT_EQ(rgba(colours[2]), "25,25,25,255");
        EXPECT_EQ(rgba(colours[3]), "220,220,220,255");
        EXPECT_EQ(rgba(colours[4]), "80,80,80,255");
        EXPECT_EQ(rgba(named(commands, "stroke").at(0)->state.stroke.innerColor), "25,25,25,255");

        const DrawCommand* label = named(commands, "textBox").at(0);
        // The caption takes the lowest 20 units across the full width: it starts at y 60 on a knob
        // 80 high and at y 40 on one 60 high.
        expectArgs(label, {0, c.bounds[3] - 20.f, static_cast<float>(c.bounds[2])});
        EXPECT_FLOAT_EQ(label->state.fontSize, 12.f);
        EXPECT_FLOAT_EQ(label->state.letterSpacing, -2.f);
        EXPECT_EQ(label->state.textAlign, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
    }
}

// An increment of 1 or more makes the knob snap; 0.999 is already too small, while 2.5 snaps
// although it isn't a whole number. The label is printed by the constructor, and an empty one
// still prints both plus rows.
TEST_F(VelloraRotarySliderTest, SnapsOnWholeIncrementsAndPrintsItsLabel) {
    struct Case {
        const char* name;
        std::vector<std::string> text;
        float increment;
        bool snap;
        std::string printed;
    };
    const Case cases[] = {
        {"labelled, whole steps",
         {"Cutoff"},
         1,
         true,
         std::string(PLUS_LINE) + "Cutoff" + PLUS_LINE},
        {"unlabelled, default increment", {""}, 0.01f, false, std::string(PLUS_LINE) + PLUS_LINE},
        {"increment just under 1", {"x"}, 0.999f, false, std::string(PLUS_LINE) + "x" + PLUS_LINE},
        {"increment above 1", {"y"}, 2.5f, true, std::string(PLUS_LINE) + "y" + PLUS_LINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelloraControl k = control("rslider");
        k.text = c.text;
        k.range[4] = c.increment;
        testing::internal::CaptureStdout();
        VelloraRotarySlider knob(k, NULL, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(knob.snap, c.snap);
        EXPECT_EQ(knob.paramQuantity, nullptr);
    }
}

// The light paints a black disc, its colour over it, a rim, and last the halo. With zero alpha the
// colour fill is skipped altogether, which leaves the black disc alone.
TEST_F(VelloraLightTest, DrawsDiscRimAndHalo) {
    struct Case {
        const char* name;
        NVGcolor colour;
        size_t discFills;
    };
    const Case cases[] = {
        {"initial colour", nvgRGBA(0, 255, 0, 100), 2},
        {"opaque red", nvgRGBA(255, 0, 0, 255), 2},
        {"transparent shows only the black disc", nvgRGBA(255, 0, 0, 0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelloraLight light(control("light"), NULL, 0);
        ASSERT_EQ(light.baseColors.size(), 1u);
        EXPECT_EQ(rgba(light.baseColors[0]), "255,0,0,255");
        EXPECT_EQ(rgba(light.color), "0,255,0,100");
        light.color = c.colour;

        std::vector<DrawCommand> commands = draw(light);
        expectArgs(named(commands, "circle").at(0), {40, 40, 40});
        std::vector<NVGcolor> colours = fills(commands);
        // The extra fill is the halo, which is drawn even when the colour is fully transparent.
        ASSERT_EQ(colours.size(), c.discFills + 1) << standin::dumpCommands(commands);
        EXPECT_EQ(rgba(colours[0]), "0,0,0,255");
        if (c.discFills == 2) {
            EXPECT_EQ(rgba(colours[1]), rgba(c.colour));
        }
        const DrawCommand* rim = named(commands, "stroke").at(0);
        EXPECT_EQ(rgba(rim->state.stroke.innerColor), "0,0,0,255");
        EXPECT_FLOAT_EQ(rim->state.strokeWidth, 1.f);

        // The gradient's outer radius of 160 is four times the disc's 40. Around the centre at 40
        // that gives a square from 40 - 160 = -120 to 200, so a side of 320. A smaller rectangle
        // would cut the halo off before it fades out.
        expectArgs(named(commands, "rect").at(0), {-120, -120, 320, 320});
        const DrawCommand* gradient = named(commands, "radialGradient").at(0);
        expectArgs(gradient, {40, 40, 40, 160});
        // Red, green and blue are dimmed to 7 % while alpha keeps its value. The halo is blended
        // additively, so its black outer edge adds nothing to what lies beneath.
        NVGcolor inner = gradient->paint.innerColor;
        EXPECT_NEAR(inner.r, c.colour.r * 0.07f, 1e-6);
        EXPECT_NEAR(inner.g, c.colour.g * 0.07f, 1e-6);
        EXPECT_NEAR(inner.a, c.colour.a, 1e-6);
        EXPECT_EQ(rgba(gradient->paint.outerColor), "0,0,0,255");
        const DrawCommand* halo = named(commands, "fill").back();
        EXPECT_EQ(halo->state.compositeOperation, NVG_LIGHTER);
        EXPECT_NEAR(halo->state.fill.innerColor.r, inner.r, 1e-6);
    }
}

// The face and the text read the value differently. Any value other than 0 lights the face, while
// the text uses the value truncated to an index: 0.5 gives a lit face with text 0, "Stop". An
// index outside 0 and 1 draws no text, and NaN counts as off.
TEST_F(VelloraSwitchTest, ButtonFaceFollowsStateAndShowsTheStateText) {
    struct Case {
        const char* name;
        std::vector<std::string> text;
        float value;
        const char* face;
        // Null and "" are different results: null means no text box is drawn, "" means one is
        // drawn with an empty string, as happens when the control lists fewer than two texts.
        const char* shown; // null: no text
        float rowWidth;
    };
    const Case cases[] = {
        {"off", {"Stop", "Go"}, 0, "20,20,20,255", "Stop", 80},
        {"on", {"Stop", "Go"}, 1, "30,30,30,255", "Go", 79},
        {"half is on but shows the off text", {"Stop", "Go"}, 0.5f, "30,30,30,255", "Stop", 80},
        {"no texts: the missing ones are empty", {}, 1, "30,30,30,255", "", 79},
        {"one text, on", {"Only"}, 1, "30,30,30,255", "", 79},
        {"a value past both texts", {"Stop", "Go"}, 2, "30,30,30,255", NULL, 0},
        {"a negative value", {"Stop", "Go"}, -1, "30,30,30,255", NULL, 0},
        {"no value seen yet", {"Stop", "Go"}, NAN, "20,20,20,255", "Stop", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelloraControl b = control("button");
        b.text = c.text;
        VelloraButton button(b, NULL, 0);
        button.dirtyValue = c.value;
        std::vector<DrawCommand> commands = draw(button);

        std::vector<const DrawCommand*> faces = named(commands, "roundedRect");
        ASSERT_EQ(faces.size(), 3u);
        expectArgs(faces[0], {0, 0, 78, 28, 4});
        expectArgs(faces[1], {1, 1, 76, 27, 4});
        expectArgs(faces[2], {2, 2, 75, 26, 4});
        std::vector<NVGcolor> colours = fills(commands);
        ASSERT_EQ(colours.size(), 3u);
        EXPECT_EQ(rgba(colours[0]), "80,80,80,255");
        EXPECT_EQ(rgba(colours[1]), "170,170,170,255");
        EXPECT_EQ(rgba(colours[2]), c.face);

        std::vector<const DrawCommand*> texts = named(commands, "textBox");
        if (!c.shown) {
            EXPECT_TRUE(texts.empty()) << standin::dumpCommands(commands);
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->text, c.shown);
        expectArgs(texts[0], {0, 7.5f, c.rowWidth});
        EXPECT_FLOAT_EQ(texts[0]->state.fontSize, 11.f);
        // In NanoVG's flags 10 is NVG_ALIGN_CENTER (2) plus NVG_ALIGN_TOP (8).
        EXPECT_EQ(texts[0]->state.textAlign, 10);
    }
}

// The box is a square whose side is the bounds' height, here 30 of 80 by 30, which leaves the rest
// of the width for the label. The label starts at x 34, four units past the square. As with the
// button, any value other than 0 counts as on, so 0.5 is lit.
TEST_F(VelloraSwitchTest, CheckboxDrawsSquaresAndLabelBesideThem) {
    struct Case {
        float value;
        const char* inner;
    };
    const Case cases[] = {{0, "20,20,20,255"}, {1, "147,210,0,255"}, {0.5f, "147,210,0,255"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        VelloraControl b = control("checkbox", {3, 4, 80, 30});
        b.text = {"Sub"};
        VelloraCheckbox box(b, NULL, 0);
        EXPECT_FLOAT_EQ(box.app::Switch::box.pos.x, 3.f);
        EXPECT_FLOAT_EQ(box.widget::FramebufferWidget::box.size.x, 80.f);
        box.dirtyValue = c.value;
        std::vector<DrawCommand> commands = draw(box);

        std::vector<const DrawCommand*> squares = named(commands, "roundedRect");
        ASSERT_EQ(squares.size(), 3u);
        expectArgs(squares[0], {0, 0, 30, 30, 2});
        expectArgs(squares[1], {1, 1, 29, 29, 2});
        expectArgs(squares[2], {2, 2, 26, 26, 2});
        std::vector<NVGcolor> colours = fills(commands);
        ASSERT_EQ(colours.size(), 3u);
        EXPECT_EQ(rgba(colours[0]), "20,20,20,255");
        EXPECT_EQ(rgba(colours[1]), "80,80,80,255");
        EXPECT_EQ(rgba(colours[2]), c.inner);

        const DrawCommand* label = named(commands, "text").at(0);
        EXPECT_EQ(label->text, "Sub");
        EXPECT_FLOAT_EQ(label->state.fontSize, 24.f);
        EXPECT_EQ(label->state.textAlign, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
        ASSERT_EQ(label->rows.size(), 1u);
        EXPECT_FLOAT_EQ(label->rows[0].x, 34.f);
        EXPECT_FLOAT_EQ(label->rows[0].y, 28.f);
    }
}

// Values count from 1: 2 selects the second item and 2.9 truncates to the same one. 0 and NaN fall
// back to the first item. A value past the end, or an empty list, draws no text at all, though the
// three faces are still drawn.
TEST_F(VelloraSwitchTest, ComboboxShowsTheItemTheValueSelects) {
    struct Case {
        const char* name;
        std::vector<std::string> items;
        float value;
        const char* shown; // null: no text
    };
    const std::vector<std::string> three = {"saw", "square", "sine"};
    const Case cases[] = {
        {"0", three, 0, "saw"},
        {"1", three, 1, "saw"},
        {"2", three, 2, "square"},
        {"3", three, 3, "sine"},
        {"2.9 truncates", three, 2.9f, "square"},
        {"past the last item", three, 4, NULL},
        {"no items", {}, 1, NULL},
        {"no value seen yet", three, NAN, "saw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelloraControl m = control("combobox", {0, 0, 90, 30});
        m.text = c.items;
        VelloraCombobox combo(m, NULL, 0);
        combo.dirtyValue = c.value;
        std::vector<DrawCommand> commands = draw(combo);

        std::vector<const DrawCommand*> faces = named(commands, "roundedRect");
        ASSERT_EQ(faces.size(), 3u);
        expectArgs(faces[0], {0, 0, 90, 30, 4});
        expectArgs(faces[1], {1, 1, 88, 29, 4});
        expectArgs(faces[2], {2, 2, 87, 28, 4});
        EXPECT_EQ(rgba(fills(commands).at(2)), "20,20,20,255");

        std::vector<const DrawCommand*> texts = named(commands, "textBox");
        if (!c.shown) {
            EXPECT_TRUE(texts.empty()) << standin::dumpCommands(commands);
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->text, c.shown);
        expectArgs(texts[0], {0, 9.5f, 90});
        EXPECT_FLOAT_EQ(texts[0]->state.fontSize, 13.f);
        EXPECT_EQ(rgba(texts[0]->state.fill.innerColor), "0,255,0,255");
    }
}

TEST_F(VelloraSwitchTest, ComboboxStartsFromItsControlsValue) {
    VelloraControl m = control("combobox");
    m.text = {"a", "b", "c"};
    m.value = 3;
    VelloraCombobox combo(m, NULL, 0);
    // The constructor takes over the control's value, so the first drawing is right before any
    // step has run and without a module. Value 3 is the third item, "c".
    EXPECT_FLOAT_EQ(combo.dirtyValue, 3.f);
    EXPECT_EQ(named(draw(combo), "textBox").at(0)->text, "c");
}

TEST_F(VelloraDecorationTest, LabelWrapsLongTextIntoCentredRows) {
    VelloraControl l = control("label", {0, 0, 60, 20});
    l.text = {"one two three four five"};
    VelloraLabel label(l);
    std::vector<DrawCommand> commands = draw(label);

    expectArgs(named(commands, "roundedRect").at(0), {0, 0, 60, 20, 3});
    // The background is filled even at zero alpha, so the fill is still recorded and can be read
    // here.
    EXPECT_EQ(fills(commands).at(0).a, 0.f) << "the default background is transparent";
    const DrawCommand* text = named(commands, "textBox").at(0);
    expectArgs(text, {0, 3, 60});
    EXPECT_FLOAT_EQ(text->state.fontSize, 12.6f);
    EXPECT_FLOAT_EQ(text->state.letterSpacing, -2.f);
    EXPECT_EQ(rgba(text->state.fill.innerColor), "255,255,255,255");
    // Without a second row the checks on wrapping and row order below would pass without testing
    // anything.
    ASSERT_GE(text->rows.size(), 2u) << standin::dumpCommands(commands);
    for (size_t i = 0; i < text->rows.size(); i++) {
        const standin::TextRow& row = text->rows[i];
        SCOPED_TRACE(row.text);
        EXPECT_LE(row.width, 60.f);
        // Within half a pixel: NanoVG centres a row that follows a break by a width that counts
        // the letter spacing before its first glyph.
        EXPECT_NEAR(row.x + row.width / 2, 30.f, 0.51f) << "each row is centred";
        if (i > 0) {
            EXPECT_GT(row.y, text->rows[i - 1].y);
        }
    }
    EXPECT_GT(text->rows.back().y, 20.f) << "rows run past the bottom edge, unclipped";
}

// The control is given no text, so the title checked here is the default one.
TEST_F(VelloraDecorationTest, GroupboxDrawsFrameRuleAndTitle) {
    VelloraGroupbox box(control("groupbox", {10, 20, 100, 50}));
    EXPECT_FLOAT_EQ(box.box.pos.x, 10.f);
    EXPECT_FLOAT_EQ(box.box.size.y, 50.f);
    std::vector<DrawCommand> commands = draw(box);

    expectArgs(named(commands, "roundedRect").at(0), {0, 0, 100, 50, 4});
    std::vector<const DrawCommand*> strokes = named(commands, "stroke");
    // A stroke with zero alpha is recorded like any other, so the invisible rule counts as the
    // second stroke after the frame's.
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(rgba(strokes[0]->state.stroke.innerColor), "255,255,255,255");
    EXPECT_EQ(rgba(strokes[1]->state.stroke.innerColor), "255,255,255,0")
        << "the rule has the fill colour";
    expectArgs(named(commands, "moveTo").at(0), {10, 20});
    expectArgs(named(commands, "lineTo").at(0), {90, 20});
    const DrawCommand* title = named(commands, "textBox").at(0);
    EXPECT_EQ(title->text, "Groupbox");
    expectArgs(title, {0, 5, 100});
    EXPECT_FLOAT_EQ(title->state.fontSize, 12.f);
    EXPECT_FLOAT_EQ(title->state.letterSpacing, 0.f);
}

// A picture that can't be loaded is treated like no picture: both give a white rectangle the size
// of the bounds, rounded by `corners`. Once a picture loads, the placeholder isn't drawn and
// `corners` has no visible effect.
TEST_F(VelloraDecorationTest, ImageDrawsItsPictureOrAPlaceholder) {
    // The copy sits in a subfolder of the plug-in folder so that "art/picture.svg" can be found
    // only by joining it to the path given to the widget, not through the working directory.
    fs::create_directories(folder / "art");
    fs::copy_file(fs::path(VELLORA_FIXTURES_DIR) / "panel-picture.svg",
                  folder / "art" / "picture.svg");
    const std::string absolute = std::string(VELLORA_FIXTURES_DIR) + "/panel-picture.svg";
    struct Case {
        const char* name;
        std::string file;
        int corners;
        bool picture;
    };
    const Case cases[] = {
        {"no file", "", 3, false},
        {"square placeholder", "", 0, false},
        {"missing file", "art/none.svg", 3, false},
        {"relative to the plug-in's folder", "art/picture.svg", 3, true},
        {"absolute", absolute, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelloraControl i = control("image", {4, 5, 20, 10});
        i.file = c.file;
        i.corners = c.corners;
        testing::internal::CaptureStdout();
        VelloraImage image(i, pluginInstance->path);
        // The constructor prints the file name as written, without a newline, even when the file
        // doesn't exist.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.file);
        std::vector<DrawCommand> commands = draw(image);
        if (!c.picture) {
            EXPECT_EQ(image.svgImage, nullptr);
            expectArgs(named(commands, "roundedRect").at(0),
                       {0, 0, 20, 10, static_cast<float>(c.corners)});
            EXPECT_EQ(rgba(fills(commands).at(0)), "255,255,255,255");
            continue;
        }
        ASSERT_NE(image.svgImage, nullptr);
        EXPECT_TRUE(named(commands, "roundedRect").empty());
        // The backing rectangle is filled in its flat colour; the gradient circle is only
        // stroked; the hidden square is not drawn at all.
        std::vector<NVGcolor> colours = fills(commands);
        ASSERT_EQ(colours.size(), 1u) << standin::dumpCommands(commands);
        EXPECT_EQ(rgba(colours[0]), "32,96,192,255");
        std::vector<const DrawCommand*> strokes = named(commands, "stroke");
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(rgba(strokes[0]->state.stroke.innerColor), "255,208,64,255");
        EXPECT_FLOAT_EQ(strokes[0]->state.strokeWidth, 2.f);
        // One path for the backing rectangle and one for the circle; a third would mean the hidden
        // square had been drawn.
        EXPECT_EQ(named(commands, "beginPath").size(), 2u);
        // Drawn in the picture's own units, not fitted to the 20 × 10 box.
        float right = 0;
        // Argument 4 of `bezierTo` is the x of the curve's end point, after two control points.
        // The largest one is the picture's right edge: 32, where fitting to the box would have
        // given at most 20.
        for (const DrawCommand* curve : named(commands, "bezierTo"))
            right = std::max(right, curve->args[4]);
        EXPECT_NEAR(right, 32.f, 0.01f);
    }
}

// A missing font must cost a widget its text and nothing else: the fill counts match those of the
// tests that draw with a font.
TEST_F(VelloraPanelWithoutFontTest, WidgetsDrawTheirShapesWithoutText) {
    VelloraControl l = control("label");
    l.text = {"caption"};
    VelloraLabel label(l);
    VelloraGroupbox group(control("groupbox"));
    testing::internal::CaptureStdout();
    VelloraRotarySlider knob(control("rslider"), NULL, 0);
    testing::internal::GetCapturedStdout();
    VelloraControl b = control("button");
    b.text = {"a", "b"};
    VelloraButton button(b, NULL, 0);
    VelloraCheckbox check(control("checkbox"), NULL, 0);
    VelloraControl m = control("combobox");
    m.text = {"x", "y"};
    VelloraCombobox combo(m, NULL, 0);
    ASSERT_TRUE(velloraFontForDrawing(label.font));
    // The font object exists although loading failed; only its negative handle shows it. A check
    // of the pointer alone would let widgets go on to draw text with an invalid font.
    EXPECT_LT(velloraFontForDrawing(label.font)->handle, 0);

    struct Case {
        const char* name;
        std::vector<DrawCommand> commands;
        size_t shapes;
    };
    const Case cases[] = {
        {"label", draw(label), 1},   {"groupbox", draw(group), 1}, {"knob", draw(knob), 5},
        {"button", draw(button), 3}, {"checkbox", draw(check), 3}, {"combobox", draw(combo), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fills(c.commands).size(), c.shapes);
        // Even selecting the font is ruled out, not just drawing text with it.
        for (const char* call : {"text", "textBox", "fontFaceId"})
            EXPECT_TRUE(named(c.commands, call).empty()) << call;
    }
}

// Takes one document with the full set of controls from file to pixels: compile, build the panel,
// process, step, draw and rasterise.
TEST_F(VelloraRackWidgetTest, EveryControlPanelBindsAndRendersLiveValues) {
    std::ifstream in(fs::path(VELLORA_FIXTURES_DIR) / "panel-every-control.csd");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Copied before the panel is built, because the image widget loads its picture in its
    // constructor.
    fs::copy_file(fs::path(VELLORA_FIXTURES_DIR) / "panel-picture.svg",
                  folder / "panel-picture.svg");
    VelloraRackModule* module = load(text);
    ASSERT_EQ(module->instrument->status(), 0);
    testing::internal::CaptureStdout();
    VelloraRackWidget panel(module);
    std::string printed = testing::internal::GetCapturedStdout();
    // Several widgets print while the panel is built, so these checks look for parts of the output
    // rather than comparing all of it.
    EXPECT_NE(printed.find("\n100\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(std::string(PLUS_LINE) + "CUTOFF" + PLUS_LINE), std::string::npos);
    EXPECT_NE(printed.find("panel-picture.svg"), std::string::npos);
    EXPECT_FLOAT_EQ(panel.box.size.x, 180.f);

    // Before the first step the knob has seen no value: it shows its parameter's (the maximum).
    VelloraRotarySlider* knob = dynamic_cast<VelloraRotarySlider*>(panel.params.at(0));
    ASSERT_NE(knob, nullptr);
    // NaN marks a knob that has seen no value. Without a parameter that draws an empty arc, as in
    // the geometry test; here a parameter is bound, so the arc must show its value, the full sweep
    // ending at 7.3408551.
    ASSERT_TRUE(std::isnan(knob->dirtyValue));
    expectArgs(named(draw(*knob), "arc").at(1), {35, 30, 35, 2.0943952f, 7.3408551f, NVG_CW});
    VelloraCombobox* combo = dynamic_cast<VelloraCombobox*>(panel.params.at(1));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(named(draw(*combo), "textBox").at(0)->text, "SQUARE") << "value(2) before a step";

    engine::Module::ProcessArgs args = {44100.f, 1.f / 44100.f};
    // The order matters: processing lets the instrument set the module's lights, `step` then
    // passes the module's state to the widgets, and only after that does drawing show it.
    for (int i = 0; i < 64; i++)
        module->process(args);
    panel.step();
    ASSERT_FLOAT_EQ(module->lights.at(0).getBrightness(), 1.f);

    standin::RasterImage image =
        standin::renderRecording(draw(panel), 180, 380, 1.f, nvgRGB(0, 0, 0));
    ASSERT_EQ(image.width, 180);
    struct Probe {
        const char* name;
        int x, y;
        NVGcolor expected;
    };
    // Panel coordinates, written as widget position plus offset. The knob sits at (14, 140) with
    // its centre at (35, 30) and radius 35; 28 above the centre lies between the hub's edge at 0.6
    // * 35 = 21 and the rim at 35, which gives pixel (49, 142). Moving a control in the document
    // means moving its probe too.
    const Probe probes[] = {
        // The top of the knob's dial, between hub and rim: the tracker covers the whole sweep.
        {"knob tracker", 14 + 35, 140 + 30 - 28, nvgRGBA(0, 128, 0, 255)},
        // The light's centre: its base colour at full brightness, plus a faint halo.
        {"light centre", 156, 32, nvgRGBA(255, 40, 40, 255)},
        {"form background", 100, 260, nvgRGBA(30, 33, 38, 255)},
        {"checkbox off", 96 + 9, 208 + 9, nvgRGBA(20, 20, 20, 255)},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        NVGcolor pixel = image.pixel(p.x, p.y);
        // A tolerance of 0.08 is about 20 levels of 255, enough for the faint halo over the
        // light's centre yet far less than the gap between a lit and an unlit control. Alpha isn't
        // compared.
        EXPECT_NEAR(pixel.r, p.expected.r, 0.08f) << rgba(pixel);
        EXPECT_NEAR(pixel.g, p.expected.g, 0.08f) << rgba(pixel);
        EXPECT_NEAR(pixel.b, p.expected.b, 0.08f) << rgba(pixel);
    }
}

} // namespace
