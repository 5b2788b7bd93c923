// What the stand-in host does where a plug-in can tell it from Rack v1.1.6: one row per fact,
// with Rack's result (read from the Rack source file named beside it) as the expected value. Rows
// marked "kept sound" are Rack's own faults, where the stand-in does the sound thing instead.
#include <rack.hpp>
#include <standin/DrawingRecorder.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace rack;

namespace {

// The table compares strings of six significant digits, so 0.7f prints as "0.7" and not as
// 0.699999988. A difference beyond the sixth digit passes unseen.
std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string vec(math::Vec v) {
    return number(v.x) + "," + number(v.y);
}

// The counts follow Rack's order: one parameter, no inputs, one output, two lights. The death test
// relies on these sizes, because parameter index 1 and light index 2 are the first ones out of
// range.
struct OneParam : engine::Module {
    OneParam(float min = 0.f, float max = 1.f, float def = 0.f) {
        // This has to precede configParam, since it makes the slot that configParam fills. It also
        // means that calling config on a finished OneParam is a second call, which one of the
        // death cases uses.
        config(1, 0, 1, 2);
        configParam(0, min, max, def);
    }
};

// Counts its process calls and writes half of tiny: 0 when tiny is a denormal and they are
// flushed.
struct Counting : engine::Module {
    int processed = 0;
    // The value lies below the smallest normal float, about 1.18e-38. Being volatile, it is read
    // at run time, so the multiplication in process happens under the floating-point mode of the
    // engine and is not folded by the compiler.
    volatile float tiny = 1e-40f;
    Counting() {
        config(0, 0, 1);
        // A port with 0 channels counts as disconnected in Rack, and setChannels leaves such a
        // port alone. No cable is attached here, so the count is set by hand to make the output
        // behave as connected.
        outputs[0].channels = 1;
    }
    void process(const ProcessArgs& args) override {
        processed++;
        // With tiny at 1e-40 the product is about 5e-41, again a denormal, and becomes 0 when they
        // are flushed. With tiny set to 2 it is a plain 1 V.
        outputs[0].setVoltage(tiny * 0.5f);
    }
};

// Draws a rectangle its own size.
struct Tile : widget::Widget {
    // Recording the rect command is enough, so nothing is filled. Widget::draw is not called
    // either, which means that children given to a Tile would not show up.
    void draw(const DrawArgs& args) override {
        nvgBeginPath(args.vg);
        nvgRect(args.vg, 0, 0, box.size.x, box.size.y);
    }
};

// The tile is allocated with new because the rows hand it to addChild, after which the parent
// deletes it.
Tile* rectAt(float x, float y, float w, float h) {
    Tile* r = new Tile;
    r->box = math::Rect(x, y, w, h);
    return r;
}

// The rect commands recorded, as "x,y,w,h" after the transform's translation.
std::string drawnRects(NVGcontext* vg) {
    // Elements 4 and 5 of a NanoVG transform are the translation. A tile recorded as rect
    // 0,0,10,10 under a translation of 5,5 is listed as "5,5,10,10". Scale and rotation are left
    // out, so the result is a true position only for drawings that are merely moved.
    std::string out;
    for (const standin::DrawCommand& c : standin::recordedCommands(vg)) {
        if (c.name != "rect")
            continue;
        if (!out.empty())
            out += " ";
        out += number(c.args[0] + c.state.xform[4]) + "," + number(c.args[1] + c.state.xform[5]) +
               "," + number(c.args[2]) + "," + number(c.args[3]);
    }
    return out;
}

std::string drawAndList(widget::Widget& w, math::Rect clipBox) {
    // A new context per call keeps the recordings apart: the result lists what this one draw
    // produced, even when the same widget is drawn several times in a row.
    NVGcontext* vg = standin::createRecordingContext();
    widget::Widget::DrawArgs args;
    args.vg = vg;
    args.clipBox = clipBox;
    w.draw(args);
    // The text is built before the context is deleted, because the recorded commands belong to the
    // context.
    std::string rects = drawnRects(vg);
    standin::deleteRecordingContext(vg);
    return rects;
}

// The parameter starts at def, so text that changes nothing returns def. The callers pick a def
// that differs from the expected result, except for "abc", where 1 is expected precisely because
// it is the starting value. In "2k" the prefix multiplies by 1000, in "1.5 m" it divides by 1000.
std::string afterText(const std::string& text, float min, float max, float def) {
    OneParam m(min, max, def);
    m.paramQuantities[0]->setDisplayValueString(text);
    return number(m.params[0].getValue());
}

// Bundles a button press with the context that handlers write their answer to. The event points at
// the context inside the same object, so a copy of a Press would still report to the original's
// context.
struct Press {
    event::Context context;
    event::Button e;
    // The default position falls inside the 10 x 10 box of the opaque widget row.
    explicit Press(int button, math::Vec pos = math::Vec(5, 5)) {
        e.context = &context;
        e.button = button;
        e.action = GLFW_PRESS;
        e.pos = pos;
    }
    // Read this after the handler has run. Consuming and stopping are separate flags, so both are
    // reported: a widget may stop an event without becoming its target.
    std::string result() const {
        return std::string(context.consumed ? "consumed" : "not consumed") +
               (context.propagating ? ", propagating" : ", stopped");
    }
};

struct Row {
    const char* fact;
    std::string rack;
    std::function<std::string()> standIn;
};

} // namespace

TEST(HostParity, BehavesAsRackDoes) {
    const Row rows[] = {
        // include/engine/Light.hpp
        {"setSmoothBrightness rises at once", "1",
         [] {
             engine::Light l;
             // The step is short on purpose: if rising were smoothed like falling, the result
             // would be 30 x 0.001 = 0.03 and not 1.
             l.setSmoothBrightness(1.f, 0.001f);
             return number(l.getBrightness());
         }},
        {"setSmoothBrightness falls by 30 x deltaTime of the gap", "0.7",
         [] {
             engine::Light l;
             l.setBrightness(1.f);
             // The gap is 0 - 1 = -1 and the factor 30 x 0.01 = 0.3, which gives 1 - 0.3 = 0.7.
             l.setSmoothBrightness(0.f, 0.01f);
             return number(l.getBrightness());
         }},
        {"setBrightnessSmooth counts frames at 44100 Hz", "0.7",
         [] {
             engine::Light l;
             l.setBrightness(1.f);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
             l.setBrightnessSmooth(0.f, 441.f);
#pragma GCC diagnostic pop
             return number(l.getBrightness());
         }},
        // Kept sound: Rack gives -2 here (1 - 3 x 1), overshooting below the target.
        {"setSmoothBrightness over a long step stops at the target", "0",
         [] {
             engine::Light l;
             l.setBrightness(1.f);
             l.setSmoothBrightness(0.f, 0.1f);
             return number(l.getBrightness());
         }},

        // src/engine/ParamQuantity.cpp and src/engine/Engine.cpp (Engine_step)
        {"setSmoothValue leaves the value until the engine steps", "0 -> 1",
         [] {
             OneParam m;
             // This sets a target and leaves the parameter itself to the engine. getValue on the
             // parameter still reads 0, while getSmoothValue already reads the target.
             m.paramQuantities[0]->setSmoothValue(1.f);
             return number(m.params[0].getValue()) + " -> " +
                    number(m.paramQuantities[0]->getSmoothValue());
         }},
        {"each engine sample glides by 60 / rate of the gap", "0.00136054",
         [] {
             OneParam m;
             m.paramQuantities[0]->setSmoothValue(1.f);
             // One sample closes 60 / 44100 = 0.00136054 of a gap of 1, so the expected number
             // holds for an engine running at 44100 Hz. The module need not be added to the engine
             // for its parameter to glide.
             APP->engine->stepBlock(1);
             return number(m.params[0].getValue());
         }},
        {"the glide lands exactly on the target", "1",
         [] {
             OneParam m;
             m.paramQuantities[0]->setSmoothValue(1.f);
             // One second is ample time, but float rounding alone would not reach 1. Once the gap
             // is about 0.00002, a step of 0.00136 times the gap is too small to change the value,
             // and the glide would print about 0.99998. The expected 1 shows that the engine makes
             // the last jump.
             APP->engine->stepBlock(44100);
             return number(m.params[0].getValue());
         }},
        {"setValue ends a glide", "0.25 0.25",
         [] {
             OneParam m;
             m.paramQuantities[0]->setSmoothValue(1.f);
             m.paramQuantities[0]->setValue(0.25f);
             // Had the glide survived setValue, these ten samples would have moved the value from
             // 0.25 towards 1. The target is printed too, since it must follow the new value.
             APP->engine->stepBlock(10);
             return number(m.params[0].getValue()) + " " +
                    number(m.paramQuantities[0]->getSmoothValue());
         }},
        {"a glide on another parameter jumps to its end", "1",
         [] {
             OneParam a, b;
             a.paramQuantities[0]->setSmoothValue(1.f);
             // The engine glides one parameter at a time. Starting this glide finishes the one on
             // a, which reads 1 although no sample has been processed in between.
             b.paramQuantities[0]->setSmoothValue(1.f);
             return number(a.params[0].getValue());
         }},

        // src/app/Switch.cpp
        {"a momentary switch released returns to the minimum at the second step", "1 1 1 0",
         [] {
             OneParam m;
             app::Switch sw;
             sw.momentary = true;
             sw.paramQuantity = m.paramQuantities[0];
             event::DragStart press;
             press.button = GLFW_MOUSE_BUTTON_LEFT;
             event::DragEnd release;
             release.button = GLFW_MOUSE_BUTTON_LEFT;
             // Collects four readings: after the press, after the release, and after each of two
             // steps. The value outlasts the release by one step, so a click that begins and ends
             // between two steps is still held for a while.
             std::string seen;
             sw.onDragStart(press);
             seen += number(m.params[0].getValue());
             sw.onDragEnd(release);
             seen += " " + number(m.params[0].getValue());
             sw.step();
             seen += " " + number(m.params[0].getValue());
             sw.step();
             return seen + " " + number(m.params[0].getValue());
         }},

        // src/engine/Engine.cpp (bypassModule, Engine_stepModules)
        {"bypassing clears the outputs and skips process", "0 V, 1 channel, 1 call",
         [] {
             Counting* m = new Counting;
             // Makes process write 2 x 0.5 = 1 V, so that there is a voltage for the bypass to
             // clear. The default would leave 0 V, and the row would prove nothing.
             m->tiny = 2.f;
             APP->engine->addModule(m);
             APP->engine->stepBlock(1);
             // More than one channel is needed to see that bypassing brings the count down to 1.
             m->outputs[0].channels = 3;
             APP->engine->bypassModule(m, true);
             // If process still ran, the call count would be 6 and the output would be back at 1
             // V.
             APP->engine->stepBlock(5);
             std::string seen = number(m->outputs[0].getVoltage()) + " V, " +
                                std::to_string(m->outputs[0].getChannels()) + " channel, " +
                                std::to_string(m->processed) + " call";
             // The engine holds a plain pointer to the module and would step a deleted one, so
             // removal comes before delete.
             APP->engine->removeModule(m);
             delete m;
             return seen;
         }},
        // src/engine/Engine.cpp (initMXCSR)
        {"process runs with denormals flushed to zero", "0",
         [] {
             Counting* m = new Counting;
             APP->engine->addModule(m);
             // The multiplication must run inside the engine's step, because that is where the
             // flushing is in force. Without it the output would print as roughly 5e-41.
             APP->engine->stepBlock(1);
             std::string seen = number(m->outputs[0].getVoltage());
             APP->engine->removeModule(m);
             delete m;
             return seen;
         }},

        // include/engine/Port.hpp
        {"setChannels(0) clears every channel and leaves one", "1 0 0",
         [] {
             engine::Output out;
             // Set directly, because setChannels does not connect a port that has 0 channels.
             // Channels 0 and 2, the first and last in use, are then given voltages to show that
             // both are cleared.
             out.channels = 3;
             out.setVoltage(5.f, 0);
             out.setVoltage(4.f, 2);
             out.setChannels(0);
             return std::to_string(out.getChannels()) + " " + number(out.getVoltage(0)) + " " +
                    number(out.getVoltage(2));
         }},
        // Kept sound: Rack leaves 17 channels, and getVoltageSum then reads past the voltages.
        {"setChannels(17) leaves 16", "16",
         [] {
             engine::Output out;
             out.channels = 1;
             // A port has room for 16 voltages, so 17 is the smallest count that has to be cut.
             out.setChannels(17);
             return std::to_string(out.getChannels());
         }},

        // src/Quantity.cpp (setDisplayValueString)
        {"text with an SI prefix", "2000", [] { return afterText("2k", 0.f, 1e6f, 0.f); }},
        {"a prefix after a blank", "0.0015", [] { return afterText("1.5 m", 0.f, 1.f, 0.f); }},
        {"\"inf\" sets the maximum", "10", [] { return afterText("inf", 0.f, 10.f, 1.f); }},
        {"trailing text is ignored", "5", [] { return afterText("5 volts", 0.f, 10.f, 1.f); }},
        {"text without a number changes nothing", "1",
         [] { return afterText("abc", 0.f, 10.f, 1.f); }},

        // src/engine/ParamQuantity.cpp
        {"a display multiplier of 0 sets the value 0", "0",
         [] {
             OneParam m(-1.f, 1.f, 0.5f);
             // Configures the same parameter again, this time with the three display numbers:
             // base, multiplier and offset. A multiplier of 0 cannot be divided out to turn "7"
             // back into a value. The start value 0.5 makes the resulting 0 distinguishable from
             // no change.
             m.configParam(0, -1.f, 1.f, 0.5f, "", "", 0.f, 0.f, 0.f);
             m.paramQuantities[0]->setDisplayValueString("7");
             return number(m.params[0].getValue());
         }},
        {"without a module a quantity reads 0 and ignores changes", "0 0 0",
         [] {
             engine::ParamQuantity q;
             // The range 1 to 2 excludes 0, so the zeros read back can be neither a limit nor the
             // 1.5 that was set.
             q.minValue = 1.f;
             q.maxValue = 2.f;
             q.setValue(1.5f);
             q.setDisplayValue(1.5f);
             q.setSmoothValue(1.5f);
             return number(q.getValue()) + " " + number(q.getDisplayValue()) + " " +
                    q.getDisplayValueString();
         }},
        // Kept sound: Rack clamps NaN to the maximum, so a stray NaN turns a knob all the way up.
        {"setValue(NaN) leaves the value", "0.5",
         [] {
             OneParam m(0.f, 1.f, 0.5f);
             m.paramQuantities[0]->setValue(NAN);
             return number(m.params[0].getValue());
         }},

        // include/math.hpp
        {"intersect of disjoint rectangles has the gap as a negative size", "20,0 -10,5",
         [] {
             // The overlap runs from the larger start to the smaller end. In x that is from 20 to
             // 10, a width of -10; in y from 0 to 5, a height of 5. A caller must check the sign
             // before using the size.
             math::Rect r = math::Rect(0, 0, 10, 10).intersect(math::Rect(20, 0, 5, 5));
             return vec(r.pos) + " " + vec(r.size);
         }},

        // src/color.cpp (fromHexString)
        {"a colour without \"#\" is opaque black", "#000000",
         [] { return color::toHexString(color::fromHexString("ff0000")); }},
        {"a colour stops at its last hex digit", "#123405",
         [] { return color::toHexString(color::fromHexString("#12345")); }},
        // Kept sound: Rack reads "#abc" as "#ab0c00"; SVG and CSS mean "#aabbcc".
        {"#abc is the short form", "#aabbcc",
         [] { return color::toHexString(color::fromHexString("#abc")); }},

        // include/widget/OpaqueWidget.hpp and include/event.hpp
        {"an opaque widget takes the left button", "consumed, stopped",
         [] {
             widget::OpaqueWidget w;
             w.box = math::Rect(0, 0, 10, 10);
             Press p(GLFW_MOUSE_BUTTON_LEFT);
             w.onButton(p.e);
             // The target is mentioned only if it is wrong, which keeps the expected text short
             // and still fails the row when another widget is recorded.
             return p.result() + (p.context.target == &w ? "" : ", other target");
         }},
        {"an opaque widget stops but does not take the right button", "not consumed, stopped",
         [] {
             widget::OpaqueWidget w;
             Press p(GLFW_MOUSE_BUTTON_RIGHT);
             w.onButton(p.e);
             return p.result();
         }},
        {"stopping an event is not consuming it", "not consumed, stopped",
         [] {
             Press p(GLFW_MOUSE_BUTTON_LEFT);
             p.e.stopPropagating();
             return p.result();
         }},

        // src/app/Knob.cpp
        {"a knob takes presses inside the circle centred in its box, radius half its width",
         "consumed, stopped / not consumed, propagating",
         [] {
             OneParam m;
             app::Knob knob;
             knob.box = math::Rect(0, 0, 20, 20);
             knob.paramQuantity = m.paramQuantities[0];
             // The centre is 10,10 and the radius 10. This point is 9 away and inside; the corner
             // point 1,1 is about 12.7 away and outside, although both lie in the box.
             Press inside(GLFW_MOUSE_BUTTON_LEFT, math::Vec(10, 1));
             knob.onButton(inside.e);
             Press corner(GLFW_MOUSE_BUTTON_LEFT, math::Vec(1, 1));
             knob.onButton(corner.e);
             return inside.result() + " / " + corner.result();
         }},
        {"an unbounded knob moves as if its range were 2", "0.3",
         [] {
             OneParam m(-INFINITY, INFINITY, 0.f);
             app::Knob knob;
             knob.paramQuantity = m.paramQuantities[0];
             event::DragStart start;
             start.button = GLFW_MOUSE_BUTTON_LEFT;
             knob.onDragStart(start);
             event::DragMove move;
             move.button = GLFW_MOUSE_BUTTON_LEFT;
             // Upwards is negative y. 100 pixels x 0.0015 per pixel x a range of 2 gives 0.3. The
             // real range is infinite and would give no usable step.
             move.mouseDelta = math::Vec(0, -100);
             knob.onDragMove(move);
             // A knob glides by default and the engine is not stepped here, so the target is read
             // and not the value.
             return number(m.paramQuantities[0]->getSmoothValue());
         }},
        // src/app/ParamWidget.cpp (reset is the widget kind's)
        {"a double-click resets a knob, not a plain parameter widget", "3 / 7",
         [] {
             OneParam m(0.f, 10.f, 3.f);
             m.params[0].setValue(7.f);
             app::Knob knob;
             knob.paramQuantity = m.paramQuantities[0];
             knob.onDoubleClick(event::DoubleClick());
             std::string seen = number(m.params[0].getValue());
             // The knob has just reset the parameter to its default 3. It goes back to 7 so that
             // the plain widget would show a reset if it made one.
             m.params[0].setValue(7.f);
             app::ParamWidget plain;
             plain.paramQuantity = m.paramQuantities[0];
             plain.onDoubleClick(event::DoubleClick());
             return seen + " / " + number(m.params[0].getValue());
         }},

        // src/widget/Widget.cpp (draw)
        {"children outside the clip box are not drawn", "0,0,10,10",
         [] {
             widget::Widget root;
             root.addChild(rectAt(0, 0, 10, 10));
             root.addChild(rectAt(50, 0, 10, 10));
             // The second tile starts at x = 50, beyond the clip box, which ends at 30.
             return drawAndList(root, math::Rect(0, 0, 30, 30));
         }},
        // include/widget/Widget.hpp (recurseEvent)
        {"events skip invisible children", "1 0",
         [] {
             struct Zoomed : widget::Widget {
                 int zooms = 0;
                 void onZoom(const event::Zoom& e) override { zooms++; }
             };
             widget::Widget root;
             Zoomed* shown = new Zoomed;
             Zoomed* hidden = new Zoomed;
             hidden->hide();
             root.addChild(shown);
             root.addChild(hidden);
             root.onZoom(event::Zoom());
             return std::to_string(shown->zooms) + " " + std::to_string(hidden->zooms);
         }},
        // src/widget/FramebufferWidget.cpp
        {"a framebuffer shows its last picture until it is dirty",
         "0,0,10,10 / 0,0,10,10 / 0,0,20,20",
         [] {
             widget::FramebufferWidget fb;
             fb.box = math::Rect(0, 0, 40, 40);
             Tile* child = rectAt(0, 0, 10, 10);
             fb.addChild(child);
             std::string first = drawAndList(fb, fb.box);
             // Changing the child does not mark the framebuffer dirty. The second drawing
             // therefore repeats the 10 x 10 picture, and the new size appears only after dirty is
             // set.
             child->box.size = math::Vec(20, 20);
             std::string cached = drawAndList(fb, fb.box);
             fb.dirty = true;
             return first + " / " + cached + " / " + drawAndList(fb, fb.box);
         }},

        {"a cached picture follows its widget when it moves", "5,5,10,10",
         [] {
             widget::Widget root;
             widget::FramebufferWidget* fb = new widget::FramebufferWidget;
             fb->box = math::Rect(0, 0, 40, 40);
             fb->addChild(rectAt(0, 0, 10, 10));
             root.addChild(fb);
             // Drawn once just to fill the cache; the result is dropped. The move that follows
             // leaves the picture as it was, and only the place where it is shown changes.
             drawAndList(root, math::Rect(0, 0, 100, 100));
             fb->box.pos = math::Vec(5, 5);
             return drawAndList(root, math::Rect(0, 0, 100, 100));
         }},

        // src/app/ModuleWidget.cpp (draw)
        {"a bypassed module's panel is drawn at alpha 0.33", "0.33",
         [] {
             app::ModuleWidget mw;
             // The widget takes over the module and deletes it, so the row has no delete of its
             // own.
             mw.setModule(new OneParam);
             mw.module->bypass = true;
             mw.box.size.x = 30;
             mw.addChild(rectAt(0, 0, 10, 10));
             NVGcontext* vg = standin::createRecordingContext();
             widget::Widget::DrawArgs args;
             args.vg = vg;
             mw.draw(args);
             // Stays empty if no rect is recorded, so a panel that is not drawn at all fails the
             // row as well.
             std::string alpha;
             for (const standin::DrawCommand& c : standin::recordedCommands(vg)) {
                 if (c.name == "rect")
                     alpha = number(c.state.alpha);
             }
             standin::deleteRecordingContext(vg);
             return alpha;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fact);
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all rows that differ.
        // The trace adds the fact to the message.
        EXPECT_EQ(row.standIn(), row.rack);
    }
}

// Where Rack asserts, the stand-in aborts the same way, in every build type.
TEST(HostParityDeathTest, AbortsWhereRackAsserts) {
    // This style runs the test binary anew for each death check instead of carrying on in a bare
    // fork, which matters when the process may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* call;
        std::function<void()> run;
    } cases[] = {
        // src/widget/Widget.cpp
        {"addChild of a widget that has a parent",
         [] {
             widget::Widget a, b;
             widget::Widget* child = new widget::Widget;
             a.addChild(child);
             // The child still belongs to a, and a second parent would delete it a second time.
             b.addChild(child);
         }},
        {"removeChild of a widget that is not a child",
         [] {
             widget::Widget a;
             widget::Widget stranger;
             a.removeChild(&stranger);
         }},
        {"deleting a widget that still has a parent",
         [] {
             widget::Widget* a = new widget::Widget;
             widget::Widget* child = new widget::Widget;
             a->addChild(child);
             // The parent still lists the child and would be left with a dangling pointer.
             delete child;
         }},
        // include/engine/Module.hpp
        {"configParam with an index out of range",
         [] {
             OneParam m;
             m.configParam(1, 0.f, 1.f, 0.f);
         }},
        // src/engine/Module.cpp
        {"config called twice",
         [] {
             OneParam m;
             m.config(1, 0, 1, 2);
         }},
        // src/app/ModuleLightWidget.cpp
        {"a light with more colours than the module has lights",
         [] {
             OneParam m;
             app::ModuleLightWidget light;
             light.module = &m;
             // Two colours starting at light 1 need lights 1 and 2, but OneParam has only 0 and 1.
             light.firstLightId = 1;
             light.addBaseColor(color::RED);
             light.addBaseColor(color::GREEN);
             light.step();
         }},
        // src/app/MultiLightWidget.cpp
        {"setBrightnesses with too few values",
         [] {
             app::MultiLightWidget light;
             light.addBaseColor(color::RED);
             light.addBaseColor(color::GREEN);
             light.setBrightnesses({1.f});
         }},
        // src/engine/ParamQuantity.cpp
        {"getParam of a quantity without a module",
         [] {
             engine::ParamQuantity q;
             q.getParam();
         }},
        // src/asset.cpp
        {"asset::plugin of no plug-in", [] { asset::plugin(NULL, "res/Panel.svg"); }},
        // src/app/ModuleWidget.cpp
        {"addInput of an output",
         [] {
             app::ModuleWidget mw;
             app::PortWidget* port = new app::PortWidget;
             port->type = app::PortWidget::OUTPUT;
             mw.addInput(port);
         }},
        {"addOutput of an input",
         [] {
             app::ModuleWidget mw;
             // A new port is an input by default, so its type need not be set here.
             mw.addOutput(new app::PortWidget);
         }},
        {"addInput of a second port with the same id",
         [] {
             app::ModuleWidget mw;
             mw.addInput(new app::PortWidget);
             // Neither port is given an id, so both have the same default one.
             mw.addInput(new app::PortWidget);
         }},
        // src/engine/Engine.cpp
        {"addModule of a module already added",
         [] {
             engine::Engine engine;
             engine::Module* m = new engine::Module;
             engine.addModule(m);
             engine.addModule(m);
         }},
        // src/plugin/Plugin.cpp
        {"addModel of a model another plug-in owns",
         [] {
             plugin::Plugin a, b;
             plugin::Model* model = new plugin::Model;
             a.addModel(model);
             b.addModel(model);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The pattern is the message glibc's assert prints. A case fails if the call returns or if
        // the process dies with other output. The call runs in a child process, so objects it
        // leaves behind do no harm to the next case.
        EXPECT_DEATH(c.run(), "Assertion `.*' failed");
    }
}
