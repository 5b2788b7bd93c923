#include <rack.hpp>
#include <standin/DrawingRecorder.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace rack;

namespace {

// The macro must expand to a string literal, because it is joined to the path by the compiler. The
// tests below rely on the pictures' sizes: this one is 91 wide, the port 24 x 24.
const std::string kPanelSvg = VELLORA_FIXTURES_DIR "/host-plugin/res/Panel.svg";
const std::string kPortSvg = VELLORA_FIXTURES_DIR "/host-plugin/res/Port.svg";

// The recorded commands as "name arg arg ...", which keeps expectations readable.
std::vector<std::string> commandLines(NVGcontext* vg) {
    std::vector<std::string> lines;
    for (const standin::DrawCommand& c : standin::recordedCommands(vg)) {
        std::string line = c.name;
        for (float a : c.args) {
            std::string number = std::to_string(a);
            // std::to_string writes six decimals, so 12.5 arrives as "12.500000" and is cut to
            // "12.5". For 10 the zeros go only as far as the point, leaving "10.", and the next
            // step drops the point. The zero of the 10 itself is never reached.
            number.erase(number.find_last_not_of('0') + 1);
            if (number.back() == '.')
                number.pop_back();
            line += " " + number;
        }
        lines.push_back(line);
    }
    return lines;
}

// A recording context of its own per test.
struct Recording {
    // Created with the object and deleted by its destructor, also when an ASSERT leaves the test
    // early. A copy would delete the same context twice, so pass the object by reference.
    NVGcontext* vg = standin::createRecordingContext();
    ~Recording() { standin::deleteRecordingContext(vg); }
    widget::Widget::DrawArgs args() const {
        widget::Widget::DrawArgs a;
        a.vg = vg;
        // Large enough to contain the boxes drawn with it, so clipping does not interfere. The
        // test that is about clipping replaces it.
        a.clipBox = math::Rect(0, 0, 1000, 1000);
        return a;
    }
};

// Draws one rectangle the size of its box, so that its place in a recording is visible.
struct Box : widget::Widget {
    // Points at a counter in the test, which must outlive the box. Null means that the deletion is
    // not counted.
    int* deleted = nullptr;
    ~Box() override {
        if (deleted)
            (*deleted)++;
    }
    void draw(const DrawArgs& args) override {
        // The box's own rectangle comes before its children, so a parent appears ahead of them in
        // the recording.
        nvgRect(args.vg, 0, 0, box.size.x, box.size.y);
        Widget::draw(args);
    }
};

// The caller owns the new box until it is passed to addChild or addChildBottom.
Box* makeBox(float x, float y, float w, float h, int* deleted = nullptr) {
    Box* b = new Box;
    b->box = math::Rect(x, y, w, h);
    b->deleted = deleted;
    return b;
}

// Four parameters are made and three configured, with ranges suited to the tests: 0 to 10 for knob
// drags, 0 to 1 for a check box, 0 to 3 for a combo box. The default of each is 0.
struct CountingModule : engine::Module {
    static int alive;
    CountingModule() {
        alive++;
        config(4, 2, 1, 3);
        configParam(0, 0.f, 10.f, 0.f);
        configParam(1, 0.f, 1.f, 0.f);
        configParam(2, 0.f, 3.f, 0.f);
    }
    ~CountingModule() override { alive--; }
};
int CountingModule::alive = 0;

struct ChangeCountingKnob : app::Knob {
    int changes = 0;
    // Counts instead of handling the change: the base version is not called.
    void onChange(const event::Change& e) override { changes++; }
};

// Positive dy means downwards, as on the screen, so turning a knob up takes a negative dy.
event::DragMove dragBy(float dx, float dy) {
    event::DragMove e;
    e.button = GLFW_MOUSE_BUTTON_LEFT;
    e.mouseDelta = math::Vec(dx, dy);
    return e;
}

} // namespace

TEST(HostWidget, DrawsVisibleChildrenInOrderEachInItsOwnTranslation) {
    Recording rec;
    widget::Widget root;
    Box* first = makeBox(10, 20, 5, 6);
    first->addChild(makeBox(1, 2, 3, 4));
    root.addChild(first);
    Box* hidden = makeBox(50, 50, 1, 1);
    hidden->visible = false;
    root.addChild(hidden);
    root.addChild(makeBox(30, 40, 7, 8));
    // Added last but drawn first, because it goes to the bottom of the pile.
    root.addChildBottom(makeBox(0, 0, 9, 9));

    root.draw(rec.args());
    // The root writes no save or translate for itself; a parent does that for its children. The
    // nested box is therefore moved by 1,2 inside the 10,20 of its parent, and its restore comes
    // before the parent's. The hidden box leaves no trace, not even an empty save and restore.
    EXPECT_EQ(commandLines(rec.vg),
              (std::vector<std::string>{"save", "translate 0 0", "rect 0 0 9 9", "restore", "save",
                                        "translate 10 20", "rect 0 0 5 6", "save", "translate 1 2",
                                        "rect 0 0 3 4", "restore", "restore", "save",
                                        "translate 30 40", "rect 0 0 7 8", "restore"}))
        << standin::dumpRecording(rec.vg);
}

TEST(HostWidget, OwnsItsChildren) {
    int deleted = 0;
    Box* kept = makeBox(0, 0, 1, 1, &deleted);
    {
        widget::Widget root;
        Box* a = makeBox(0, 0, 1, 1, &deleted);
        root.addChild(a);
        root.addChild(kept);
        EXPECT_EQ(a->parent, &root);
        // Removal hands the box back to the test without deleting it, which is why kept is deleted
        // by hand at the end.
        root.removeChild(kept);
        EXPECT_EQ(kept->parent, nullptr);
        EXPECT_EQ(root.children.size(), 1u);

        // Only marks the box. It remains a valid child until the parent's step deletes it, so a
        // widget can ask for this from within its own handler.
        a->requestDelete();
        root.step();
        EXPECT_EQ(deleted, 1) << "a child that asked to be deleted goes at the next step";
        EXPECT_TRUE(root.children.empty());
        // Gives the root a child to delete when the scope ends. That is the second counted
        // deletion; kept is still alive at that point.
        root.addChild(makeBox(0, 0, 1, 1, &deleted));
    }
    EXPECT_EQ(deleted, 2) << "the parent deletes the children it still has";
    delete kept;
}

TEST(HostWidget, PositionEventsReachTheTopmostWidgetUnderThePointer) {
    struct Target : widget::OpaqueWidget {
        std::vector<std::string>* log;
        std::string name;
        void onButton(const event::Button& e) override {
            // The position is logged as received, which shows that the parent has already
            // subtracted the child's origin: 15,12 minus 10,10 is 5,2.
            log->push_back(name + " " + std::to_string(int(e.pos.x)) + "," +
                           std::to_string(int(e.pos.y)));
            OpaqueWidget::onButton(e);
        }
    };
    std::vector<std::string> log;
    widget::Widget root;
    Target* below = new Target;
    below->log = &log;
    below->name = "below";
    below->box = math::Rect(0, 0, 100, 100);
    Target* above = new Target;
    above->log = &log;
    above->name = "above";
    above->box = math::Rect(10, 10, 20, 20);
    // Lies over both targets, being added last, and must let events through to them.
    widget::TransparentWidget* glass = new widget::TransparentWidget;
    glass->box = math::Rect(0, 0, 100, 100);
    root.addChild(below);
    root.addChild(above);
    root.addChild(glass);

    event::Context context;
    event::Button e;
    e.context = &context;
    e.pos = math::Vec(15, 12);
    root.onButton(e);
    EXPECT_EQ(log, (std::vector<std::string>{"above 5,2"}));
    EXPECT_EQ(context.target, above);

    log.clear();
    // The first context is already stopped and has a target, so the second event needs a new one.
    // The point 50,50 lies outside the upper target, which ends at 30.
    event::Context missed;
    e.context = &missed;
    e.pos = math::Vec(50, 50);
    root.onButton(e);
    EXPECT_EQ(log, (std::vector<std::string>{"below 50,50"}));
}

TEST(HostParamWidget, StepRefreshesTheLastSeenValue) {
    CountingModule m;
    ChangeCountingKnob knob;
    knob.step();
    // NaN compares unequal to any number, so the first step with a parameter counts as a change
    // whatever its value is.
    EXPECT_TRUE(std::isnan(knob.dirtyValue)) << "without a parameter nothing is seen";

    knob.paramQuantity = m.paramQuantities[0];
    m.params[0].setValue(4.f);
    knob.step();
    EXPECT_EQ(knob.dirtyValue, 4.f);
    EXPECT_EQ(knob.changes, 1);
    knob.step();
    EXPECT_EQ(knob.changes, 1) << "an unchanged value sends no change";
    m.params[0].setValue(0.f);
    // Going back to 0 is a change too: the comparison is with the value seen at the last step, not
    // with the default.
    knob.step();
    EXPECT_EQ(knob.dirtyValue, 0.f);
    EXPECT_EQ(knob.changes, 2);
}

TEST(HostKnob, DragChangesTheValueInProportionToTheRange) {
    CountingModule m;
    app::Knob knob;
    // Without this a drag would only set a glide target, and the parameter would not move until
    // the engine is stepped.
    knob.smooth = false;
    knob.paramQuantity = m.paramQuantities[0]; // 0 to 10
    event::DragStart start;
    start.button = GLFW_MOUSE_BUTTON_LEFT;
    knob.onDragStart(start);

    knob.onDragMove(dragBy(0, -100));
    EXPECT_NEAR(m.params[0].getValue(), 1.5f, 1e-5f) << "100 px up = 100 x 0.0015 x range";
    // Down by 40 pixels takes away 40 x 0.0015 x 10 = 0.6, leaving 0.9. The next drag, at speed 2,
    // adds 10 x 0.015 x 2 = 0.3.
    knob.onDragMove(dragBy(0, 40));
    EXPECT_NEAR(m.params[0].getValue(), 0.9f, 1e-5f);
    knob.speed = 2.f;
    knob.onDragMove(dragBy(0, -10));
    EXPECT_NEAR(m.params[0].getValue(), 1.2f, 1e-5f);
    knob.onDragMove(dragBy(0, -10000));
    EXPECT_EQ(m.params[0].getValue(), 10.f) << "clamped to the maximum";

    // With the left button this drag would lower the value to 8.5, so an ignored button is clearly
    // visible.
    event::DragMove right = dragBy(0, 100);
    right.button = GLFW_MOUSE_BUTTON_RIGHT;
    knob.onDragMove(right);
    EXPECT_EQ(m.params[0].getValue(), 10.f) << "only the left button turns a knob";

    knob.horizontal = true;
    knob.speed = 1.f;
    // In horizontal mode x counts and y does not: 100 pixels to the left take 1.5 from 10. The
    // large upward part would hide that if it were added.
    knob.onDragMove(dragBy(-100, -500));
    EXPECT_NEAR(m.params[0].getValue(), 8.5f, 1e-5f);
}

TEST(HostKnob, SnappingAddsUpSmallMovesAndRounds) {
    CountingModule m;
    app::Knob knob;
    knob.snap = true;
    knob.paramQuantity = m.paramQuantities[0]; // 0 to 10, 0.015 per pixel
    event::DragStart start;
    start.button = GLFW_MOUSE_BUTTON_LEFT;
    knob.onDragStart(start);

    knob.onDragMove(dragBy(0, -30));
    EXPECT_EQ(m.params[0].getValue(), 0.f) << "0.45 rounds to 0";
    // The knob keeps an unrounded value beside the parameter. Adding 0.45 to the rounded 0 would
    // round to 0 again, and slow drags would never move it; adding to the kept 0.45 gives 0.9.
    knob.onDragMove(dragBy(0, -30));
    EXPECT_EQ(m.params[0].getValue(), 1.f) << "0.9 rounds to 1";
    knob.onDragMove(dragBy(0, -100));
    EXPECT_EQ(m.params[0].getValue(), 2.f) << "2.4 rounds to 2";
    // 5000 pixels down would take the kept value to about -72.6, but it stops at 0. The next 40
    // pixels then give 0.6, which rounds to 1.
    knob.onDragMove(dragBy(0, 5000));
    knob.onDragMove(dragBy(0, -40));
    EXPECT_EQ(m.params[0].getValue(), 1.f) << "the unrounded value is clamped, not left below 0";
}

TEST(HostSwitch, PressesCycleThroughTheRange) {
    struct Case {
        const char* name;
        int paramId;
        std::vector<float> values;
    } cases[] = {{"check box 0..1", 1, {1.f, 0.f, 1.f}},
                 {"combo box 0..3", 2, {1.f, 2.f, 3.f, 0.f, 1.f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new module per case starts the parameter at 0, so the first expected value is that of
        // the first press. After the maximum the next press wraps around to the minimum.
        CountingModule m;
        app::Switch sw;
        sw.paramQuantity = m.paramQuantities[c.paramId];
        event::DragStart press;
        press.button = GLFW_MOUSE_BUTTON_LEFT;
        event::DragEnd release;
        release.button = GLFW_MOUSE_BUTTON_LEFT;
        for (float expected : c.values) {
            sw.onDragStart(press);
            sw.onDragEnd(release);
            EXPECT_EQ(m.params[c.paramId].getValue(), expected);
        }
    }
}

TEST(HostSwitch, DoubleClickResetsAKnobButNotASwitch) {
    CountingModule m;
    m.params[2].setValue(2.f);
    app::Switch latching;
    latching.paramQuantity = m.paramQuantities[2];
    latching.onDoubleClick(event::DoubleClick());
    EXPECT_EQ(m.params[2].getValue(), 2.f) << "a double-click must not undo the presses";
    app::Knob knob;
    knob.paramQuantity = m.paramQuantities[2];
    knob.onDoubleClick(event::DoubleClick());
    EXPECT_EQ(m.params[2].getValue(), 0.f) << "a double-click resets a knob";
}

// Light power is turned into opacity by a square root, so 0.25 becomes 0.5. Values above 1 end at
// 1, negative ones at 0, and NaN and infinity count as dark. One widget serves the whole table, so
// a bad value must not linger into the next step.
TEST(HostModuleLightWidget, ColourFollowsTheSquareRootOfTheBrightness) {
    struct Case {
        float brightness;
        float alpha;
    } cases[] = {
        {0.f, 0.f},
        {0.25f, 0.5f},
        {1.f, 1.f},
        {4.f, 1.f},
        {-1.f, 0.f},
        {NAN, 0.f},
        {INFINITY, 0.f},
        {0.01f, 0.1f},
    };
    CountingModule m;
    app::ModuleLightWidget light;
    light.module = &m;
    // The single colour reads light 1 of the module, which shows that the offset is applied.
    light.firstLightId = 1;
    light.addBaseColor(nvgRGBAf(0.2f, 0.6f, 1.f, 1.f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        m.lights[1].setBrightness(c.brightness);
        light.step();
        EXPECT_NEAR(light.color.a, c.alpha, 1e-6f);
        // With an alpha of 0 the colour is invisible, so its channels are not compared.
        if (c.alpha > 0.f) {
            EXPECT_FLOAT_EQ(light.color.r, 0.2f);
            EXPECT_FLOAT_EQ(light.color.g, 0.6f);
            EXPECT_FLOAT_EQ(light.color.b, 1.f);
        }
    }

    app::ModuleLightWidget preview;
    preview.addBaseColor(nvgRGBAf(0.f, 1.f, 0.f, 0.8f));
    preview.step();
    EXPECT_FLOAT_EQ(preview.color.a, 0.8f) << "without a module a light is fully on";
}

TEST(HostLightWidget, DrawsTheDiscThenAnAddedHalo) {
    Recording rec;
    app::LightWidget light;
    // The box is not square on purpose. The radius is half the shorter side, 5, and the centre
    // lies at 5,5 and not in the middle of the height. The halo reaches 15 further, so its square
    // starts at 5 - 20 = -15 and is 40 wide.
    light.box.size = math::Vec(10, 14);
    light.color = nvgRGBAf(1.f, 0.f, 0.f, 1.f);
    light.draw(rec.args());
    // Making a gradient may be recorded too; it draws nothing.
    std::vector<std::string> drawn;
    // Points into the recording, so it is good only while rec lives and nothing more is drawn into
    // it.
    const standin::DrawCommand* paint = nullptr;
    for (const standin::DrawCommand& c : standin::recordedCommands(rec.vg)) {
        if (c.name == "fillPaint")
            paint = &c;
    }
    for (const std::string& line : commandLines(rec.vg)) {
        if (line.rfind("radialGradient", 0) != 0)
            drawn.push_back(line);
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"beginPath", "circle 5 5 5", "fillColor", "fill",
                                               "beginPath", "rect -15 -15 40 40", "fillPaint",
                                               "globalCompositeOperation 8", "fill"}))
        << standin::dumpRecording(rec.vg);
    ASSERT_NE(paint, nullptr);
    EXPECT_FLOAT_EQ(paint->paint.innerColor.r, 0.07f) << "the colour scaled by 0.07";
    EXPECT_FLOAT_EQ(paint->paint.innerColor.a, 1.f);
    EXPECT_FLOAT_EQ(paint->paint.outerColor.r, 0.f);
    // The inner radius is 5 and the outer 20, hence 12.5.
    EXPECT_FLOAT_EQ(paint->paint.radius, 12.5f) << "NanoVG keeps (inner + outer) / 2";
}

TEST(HostModuleWidget, PanelSetsTheWidthAndStaysAtTheBottom) {
    CountingModule::alive = 0;
    app::ModuleWidget* mw = new app::ModuleWidget;
    EXPECT_EQ(mw->box.size.y, 380.f);
    CountingModule* m = new CountingModule;
    mw->setModule(m);

    app::Knob* knob = new app::Knob;
    knob->paramQuantity = m->paramQuantities[1];
    mw->addParam(knob);
    app::SvgPort* in = new app::SvgPort;
    in->portId = 1;
    mw->addInput(in);
    app::SvgPort* out = new app::SvgPort;
    out->type = app::PortWidget::OUTPUT;
    mw->addOutput(out);
    // Set after the controls, yet it has to end up in front of them in the child list, because the
    // first child is drawn first and the panel must not cover the knob and ports.
    mw->setPanel(APP->window->loadSvg(kPanelSvg));

    // One HP is 15 pixels: 91 / 15 = 6.07 rounds to 6, and 6 x 15 = 90.
    EXPECT_EQ(mw->box.size.x, 90.f) << "a 91 wide picture rounds to 6 HP";
    EXPECT_EQ(mw->box.size.y, 380.f);
    ASSERT_NE(mw->panel, nullptr);
    EXPECT_EQ(mw->children.front(), mw->panel);
    EXPECT_EQ(mw->children.size(), 4u);
    EXPECT_EQ(mw->getParam(1), knob);
    EXPECT_EQ(mw->getInput(1), in);
    // This port was given no id, so it is found under the default -1.
    EXPECT_EQ(mw->getOutput(-1), out);
    EXPECT_EQ(mw->getInput(0), nullptr);

    // 24 / 15 = 1.6 rounds to 2 HP, a width of 30. The child count stays at one panel and three
    // controls, so the old panel is gone.
    mw->setPanel(APP->window->loadSvg(kPortSvg));
    EXPECT_EQ(mw->box.size.x, 30.f) << "a new panel replaces the old one";
    EXPECT_EQ(mw->children.size(), 4u);

    APP->engine->addModule(m);
    // The id is given by addModule and saved here, because deleting the widget deletes m as well.
    int id = m->id;
    delete mw;
    EXPECT_EQ(CountingModule::alive, 0) << "the widget owns its module";
    EXPECT_EQ(APP->engine->getModule(id), nullptr) << "and takes it out of the engine first";
}

TEST(HostModuleWidget, ClipsItsDrawingToTheClipBox) {
    Recording rec;
    app::ModuleWidget mw;
    mw.box.size.x = 45;
    // The box spans 40 to 60 and sticks out past the module's width of 45; the scissor is what
    // cuts it.
    mw.addChild(makeBox(40, 0, 20, 20));
    widget::Widget::DrawArgs args = rec.args();
    args.clipBox = math::Rect(0, 0, 45, 380);
    mw.draw(args);
    std::vector<std::string> lines = commandLines(rec.vg);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "scissor 0 0 45 380");
    EXPECT_EQ(lines[1], "save") << "the children follow inside the scissor";
}

TEST(HostWindow, CachesFontsAndPicturesPerFile) {
    Window* window = APP->window;
    std::shared_ptr<Svg> panel = window->loadSvg(kPanelSvg);
    ASSERT_NE(panel->handle, nullptr);
    EXPECT_FLOAT_EQ(panel->handle->width, 91.f);
    // Equal shared pointers mean the very same object, so the file is not parsed again. Svg::load
    // shares this cache.
    EXPECT_EQ(window->loadSvg(kPanelSvg), panel);
    EXPECT_EQ(Svg::load(kPanelSvg), panel);

    std::shared_ptr<Svg> missing = window->loadSvg("/nonexistent/panel.svg");
    // A file that cannot be read still yields an object, so callers must test handle and not the
    // pointer. Fonts work alike, with a negative handle as the sign of failure.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->handle, nullptr);

    std::string fontPath = VELLORA_SOURCE_DIR "/res/Vera-Bold.ttf";
    std::shared_ptr<Font> font = window->loadFont(fontPath);
    EXPECT_GE(font->handle, 0);
    EXPECT_EQ(window->loadFont(fontPath), font);
    EXPECT_LT(window->loadFont("/nonexistent/font.ttf")->handle, 0);
}

TEST(HostSvgWidgets, PortsAndScrewsTakeTheirPicturesSize) {
    std::shared_ptr<Svg> svg = APP->window->loadSvg(kPortSvg);
    app::SvgPort port;
    port.setSvg(svg);
    EXPECT_EQ(port.box.size.x, 24.f);
    EXPECT_EQ(port.box.size.y, 24.f);
    app::SvgScrew screw;
    screw.setSvg(svg);
    EXPECT_EQ(screw.box.size.x, 24.f);
    // A null picture is allowed and shrinks the box to nothing, rather than keeping the former
    // size.
    screw.setSvg(nullptr);
    EXPECT_EQ(screw.box.size.x, 0.f);

    Recording rec;
    port.draw(rec.args());
    std::vector<std::string> lines = commandLines(rec.vg);
    // Curves and a fill are enough to show that the picture was drawn; the coordinates are not
    // compared.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("bezierTo", 0) == 0; }),
              lines.end())
        << standin::dumpRecording(rec.vg);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "fill"), lines.end());
}

TEST(HostSvgDraw, FillsStrokesAndCutsHoles) {
    std::shared_ptr<Svg> svg = APP->window->loadSvg(VELLORA_FIXTURES_DIR "/host-svgdraw.svg");
    ASSERT_NE(svg->handle, nullptr);
    Recording rec;
    svgDraw(rec.vg, svg->handle);

    std::vector<std::string> windings;
    // Both pointers end at the last command of their kind and stay null if there was none, which
    // the ASSERT lines catch before they are used.
    const standin::DrawCommand* fill = nullptr;
    const standin::DrawCommand* stroke = nullptr;
    int fills = 0;
    for (const standin::DrawCommand& c : standin::recordedCommands(rec.vg)) {
        if (c.name == "pathWinding")
            windings.push_back(std::to_string(int(c.args.at(0))));
        if (c.name == "fillColor")
            fill = &c;
        if (c.name == "strokeColor")
            stroke = &c;
        if (c.name == "fill")
            fills++;
    }
    // Outlines are listed last first, as Rack's reader lists them.
    EXPECT_EQ(windings, (std::vector<std::string>{"2", "1"})) << "the inner square is a hole";
    EXPECT_EQ(fills, 1) << "a hidden shape draws nothing\n" << standin::dumpRecording(rec.vg);
    ASSERT_NE(fill, nullptr);
    EXPECT_FLOAT_EQ(fill->colour.r, 1.f);
    EXPECT_FLOAT_EQ(fill->colour.a, 0.5f) << "the shape's opacity";
    ASSERT_NE(stroke, nullptr);
    EXPECT_FLOAT_EQ(stroke->colour.b, 1.f);
}

TEST(HostModel, CreateModelBindsModulesAndWidgets) {
    struct Panel : app::ModuleWidget {
        // The module may be null, as it is for the preview made below.
        explicit Panel(CountingModule* module) { setModule(module); }
    };
    CountingModule::alive = 0;
    // The model is added to no plug-in, so the test deletes it.
    plugin::Model* model = createModel<CountingModule, Panel>("Counter");
    EXPECT_EQ(model->slug, "Counter");

    engine::Module* m = model->createModule();
    EXPECT_EQ(m->model, model);
    delete m;

    app::ModuleWidget* mw = model->createModuleWidget();
    ASSERT_NE(mw->module, nullptr);
    EXPECT_EQ(mw->model, model);
    EXPECT_EQ(mw->module->model, model);
    // Deletes the module along with the widget. The count is checked only after the preview
    // exists, so 0 also shows that the preview made no module.
    delete mw;

    app::ModuleWidget* preview = model->createModuleWidgetNull();
    EXPECT_EQ(preview->module, nullptr);
    EXPECT_EQ(preview->model, model);
    EXPECT_EQ(CountingModule::alive, 0);
    delete preview;
    delete model;
}
