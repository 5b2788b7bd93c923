// Hostile input for the whole plug-in: instrument files and SVG files that a user could hand it,
// each loaded into a real module with its panel, run and drawn; and a module created and destroyed
// many times over. Nothing may crash, hang or grow without bound.
#include "PluginFolder.hpp"
#include "VelloraRackModule.hpp"
#include "VelloraRackWidget.hpp"

#include <gtest/gtest.h>
#include <standin/DrawingRecorder.hpp>
#include <standin/RasterRenderer.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Stops right after the orchestra header, so an instrument can be appended directly. The rate of
// 48000 matches the one run() passes to process(), and with ksmps at 32 a run of 4800 samples
// spans 150 periods. Full scale is 1, so volts and Csound sample values are the same number in
// these tests.
const char* const ORCHESTRA_HEAD = "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n"
                                   "<CsInstruments>\nsr = 48000\nksmps = 32\nnchnls = 1\n"
                                   "0dbfs = 1\n";

/// An orchestra after the widget lines: instrument 1 holds `body`, the score is `score`.
std::string orchestra(const std::string& body, const std::string& score = "i1 0 z") {
    // The cast to std::string is needed because two character pointers cannot be added. The body
    // needs no line end of its own, since one is put before endin. The default score holds
    // instrument 1 for an indefinite time; a test that wants the performance to stop passes "e"
    // instead.
    return std::string(ORCHESTRA_HEAD) + "instr 1\n" + body +
           "\nendin\n</CsInstruments>\n<CsScore>\n" + score +
           "\n</CsScore>\n</CsoundSynthesizer>\n";
}

// The channel names must stay the same as those in SMALL_PANEL: what enters the port "in" leaves
// at "out", and the light "led" is set to 1. Tests that expect the input voltage back at the
// output depend on this pairing.
const char* const PASS_THROUGH = "ain chnget \"in\"\nchnset ain, \"out\"\nchnset 1, \"led\"";

/// What one hostile instrument must give.
struct Expected {
    // Compared with the status right after loading, before any sample is processed. An instrument
    // whose score ends at once therefore still counts as compiled.
    bool compiles;
    size_t controls;
    // Sliders, buttons, checkboxes and comboboxes add to this number. The test holds both the
    // module's params and its paramQuantities to it, so the two lists must be equally long.
    size_t params;
    size_t inputs;
    size_t outputs;
    size_t lights;
    /// Children of the panel: its image, one widget per drawable control, and the notice of what
    /// the limits left out or changed, when they did.
    size_t children;
};

// The text is a function, not a string, so the inputs of several megabytes are built when their
// own test runs and are not held in the static list for the whole process.
struct HostileInstrument {
    const char* name;
    std::function<std::string()> text;
    Expected expected;
};

// GoogleTest finds this overload by the argument's namespace and uses it when it prints a
// parameter. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const HostileInstrument& hostile, std::ostream* os) {
    *os << hostile.name;
}

std::string repeated(const std::string& line, int times) {
    std::string text;
    // Reserving the final length first avoids repeated copying as the text grows. The count must
    // not be negative, because it is converted to an unsigned size here. For "word " and 800 *
    // 1024 the result is 5 * 819200 = 4096000 bytes.
    text.reserve(line.size() * times);
    for (int i = 0; i < times; ++i) {
        text += line;
    }
    return text;
}

std::string binaryBytes() {
    // No ASCII letter, so no line can start with a type word; NULs and line ends included.
    std::mt19937 random(7);
    // The generator has a fixed seed and its sequence is laid down by the C++ standard, so a
    // failure with these bytes can be repeated.
    std::string bytes;
    for (int i = 0; i < 64 * 1024; ++i) {
        int byte = static_cast<int>(random() % 0x90);
        // The remainder runs from 0 to 0x8F. Below 0x10 an odd value gives a line end and an even
        // one a NUL; the rest is shifted by 0x70, so 0x10 becomes 0x80 and 0x8F becomes 0xFF.
        // Nothing falls between 0x10 and 0x7F, which is what keeps ASCII letters out.
        bytes += byte < 0x10 ? (byte % 2 ? '\n' : '\0') : static_cast<char>(0x70 + byte);
    }
    return bytes;
}

// Expects text with bare line feeds. A line end that already had its carriage return would get a
// second one.
std::string withCrlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Gives five controls: one parameter, one light, one input and one output, plus the form. With the
// panel image that makes six children, the number the cases below expect. The last line ends with
// a line feed so that the orchestra's first tag starts on a line of its own.
const char* const SMALL_PANEL = "form size(180, 380), colour(30, 30, 30, 255)\n"
                                "rslider bounds(10, 10, 50, 60), channel(\"knob\"), "
                                "range(0, 1, 0.5, 1, 0.01), text(\"KNOB\")\n"
                                "light bounds(80, 10, 10, 10), channel(\"led\")\n"
                                "cvinput bounds(10, 300, 25, 25), channel(\"in\")\n"
                                "cvoutput bounds(100, 300, 25, 25), channel(\"out\")\n";

// The list is a static inside a function because the suite below is instantiated during static
// initialisation; it is built on the first call, so the order of initialisation does not matter.
const std::vector<HostileInstrument>& hostileInstruments() {
    static const std::vector<HostileInstrument> cases = {
        {"Empty", [] { return std::string(); }, {false, 0, 0, 0, 0, 0, 1}},
        {"BinaryBytes", binaryBytes, {false, 0, 0, 0, 0, 0, 1}},
        // Longer than the part of a file that the reader reads: no control, and the notice.
        {"OneLineOfFourMegabytes",
         [] {
             return "label bounds(10, 10, 160, 20), text(\"" + repeated("word ", 800 * 1024) +
                    "\")\n" + orchestra(PASS_THROUGH);
         },
         {true, 0, 0, 0, 0, 0, 2}},
        {"HundredThousandWidgetLines",
         [] {
             // Only 4096 of the 100000 labels are expected to become controls. The 4098 children
             // are the panel image, 4096 labels and the notice. Labels carry no parameter, so the
             // parameter count stays at 0.
             return repeated("label bounds(10, 10, 40, 12), text(\"L\")\n", 100000) +
                    orchestra(PASS_THROUGH);
         },
         {true, 4096, 0, 0, 0, 0, 4098}},
        {"CrlfLineEnds",
         [] { return withCrlf(std::string(SMALL_PANEL) + orchestra(PASS_THROUGH)); },
         {true, 5, 1, 1, 1, 1, 6}},
        {"OnlyTags",
         [] {
             return std::string("<CsoundSynthesizer>\n<CsInstruments>\n</CsInstruments>\n"
                                "<CsScore>\n</CsScore>\n</CsoundSynthesizer>\n");
         },
         {false, 0, 0, 0, 0, 0, 1}},
        {"EveryIdentifierMalformed",
         [] {
             // Each of the nine lines is still expected to give a control, whatever its arguments
             // are. The values include 2147483648, one more than an int32_t holds, and 1e40 and
             // 1e99, which are beyond a float. The eleven children are the panel image, nine
             // widgets and the notice.
             return "form size(wide), colour(red, , 1e99), bounds(\n"
                    "rslider bounds(x, y, , ), range(low, high), channel(\"k\", value(abc)\n"
                    "button bounds(-5, -5, -5, -5), text(), colour:0(,,,,,,,), corners(1e40)\n"
                    "checkbox bounds(2147483648, 99999999999, 1, 1), text(\"\"\"\")\n"
                    "combobox bounds(0, 0, 10, 10), text(\"a\", , \"c\", range(5, 1, 9)\n"
                    "image bounds(0, 0, 10, 10), file(\n"
                    "light bounds(nan, inf, 4, 4), channel()\n"
                    "cvinput channel(\"\")\ncvoutput channel(\n" +
                    orchestra(PASS_THROUGH);
         },
         {true, 9, 4, 1, 1, 1, 11}},
        {"FiveThousandParameters",
         [] {
             // The channels p0 to p4999 are all different, so the count is not lowered by shared
             // names. The limit of 4096 falls on controls and thereby on parameters, since each
             // control here is a slider.
             std::string text;
             for (int i = 0; i < 5000; ++i) {
                 text += "rslider bounds(" + std::to_string(i % 150) + ", " +
                         std::to_string(i % 300) + ", 30, 40), channel(\"p" + std::to_string(i) +
                         "\"), range(0, 1, 0.5, 1, 0.01)\n";
             }
             return text + orchestra(PASS_THROUGH);
         },
         {true, 4096, 4096, 0, 0, 0, 4098}},
        {"CompileError",
         [] {
             // The widget lines are well formed and only the orchestra fails, so the controls,
             // ports and panel must come out just as they do for a working instrument.
             return std::string(SMALL_PANEL) +
                    orchestra("aout nosuchopcode 1, 2\n" + std::string(PASS_THROUGH));
         },
         {false, 5, 1, 1, 1, 1, 6}},
        {"ScoreEndsAtOnce",
         [] { return std::string(SMALL_PANEL) + orchestra(PASS_THROUGH, "e"); },
         {true, 5, 1, 1, 1, 1, 6}},
    };
    return cases;
}

/// A plug-in folder of its own for each test, with the source tree's panel assets.
class RobustnessTest : public ::testing::Test {
protected:
    // The name is resolved against plugin.path and not against the rig's folder, because the SVG
    // test points the plug-in at another folder for each case. Binary mode keeps NULs and line
    // ends as given, and the temporary stream closes at the end of the statement, so the file is
    // complete before a module reads it.
    void write(const fs::path& name, const std::string& text) {
        std::ofstream(fs::path(plugin.path) / name, std::ios::binary) << text;
    }

    /// A module on the instrument `text` and its panel, which owns the module. Standard output
    /// (the build's diagnostics) goes to *output.
    std::unique_ptr<VelloraRackWidget> load(const std::string& text, std::string* output) {
        // Must come before the module is built, since the module reads its instrument in its
        // constructor. A later load() replaces the file, but modules built earlier have already
        // read theirs.
        write("Hostile.csd", text);
        ::testing::internal::CaptureStdout();
        std::unique_ptr<VelloraRackWidget> panel(new VelloraRackWidget(new VelloraRackModule()));
        *output = ::testing::internal::GetCapturedStdout();
        return panel;
    }

    // The cast holds because the panels in these tests are built on a VelloraRackModule. The
    // pointer is good for as long as the panel lives, as the panel owns the module.
    static VelloraRackModule* moduleOf(const VelloraRackWidget& panel) {
        return static_cast<VelloraRackModule*>(panel.module);
    }

    // One process() call is one sample. GoogleTest allows a single capture of standard output at a
    // time, so this must not be called while a test has its own capture open.
    static void run(VelloraRackModule& module, int samples) {
        rack::engine::Module::ProcessArgs args = {48000.f, 1.f / 48000.f};
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < samples; ++i) {
            module.process(args);
        }
        ::testing::internal::GetCapturedStdout();
    }

    /// Steps and records one frame of the panel; the recorded commands.
    static std::vector<standin::DrawCommand> drawFrame(rack::widget::Widget& panel) {
        // The step comes before the draw, as in a Rack frame, so that widgets bring their state up
        // to date first. The clip box below covers the whole panel, because Rack skips children
        // that lie outside it.
        panel.step();
        NVGcontext* vg = standin::createRecordingContext();
        rack::widget::Widget::DrawArgs args;
        args.vg = vg;
        args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), panel.box.size);
        panel.draw(args);
        // The commands are copied out before the context that recorded them is deleted, so the
        // returned list stands on its own.
        std::vector<standin::DrawCommand> commands = standin::recordedCommands(vg);
        standin::deleteRecordingContext(vg);
        return commands;
    }

    // Must stay declared before the two references below, which are bound to its path and its
    // plug-in.
    support::PluginFolder rig{"Hostile", support::PluginFolder::PANEL_ART};
    const fs::path& folder = rig.path();
    rack::plugin::Plugin& plugin = rig.plugin;
};

// Takes the parameter interface and not TestWithParam, which would bring in a second testing::Test
// base beside the fixture's.
class RobustnessHostileInstrument : public RobustnessTest,
                                    public ::testing::WithParamInterface<HostileInstrument> {};

TEST_P(RobustnessHostileInstrument, GivesTheDocumentedModuleAndPanel) {
    const HostileInstrument& hostile = GetParam();
    const Expected& expected = hostile.expected;
    std::string output;
    std::unique_ptr<VelloraRackWidget> panel = load(hostile.text(), &output);
    VelloraRackModule& module = *moduleOf(*panel);

    // After loading, the status and the printed output must agree. For an instrument that does not
    // compile the message has to stand at position 0, so nothing may be printed before it; for one
    // that compiles it must not occur at all.
    EXPECT_EQ(expected.compiles, module.instrument->status() == 0)
        << "status " << module.instrument->status();
    EXPECT_EQ(expected.compiles ? std::string::npos : size_t(0),
              output.find("Csound could not compile"))
        << output.substr(0, 200);
    EXPECT_EQ(expected.controls, module.controls.size());
    EXPECT_EQ(expected.params, module.params.size());
    EXPECT_EQ(expected.params, module.paramQuantities.size());
    EXPECT_EQ(expected.inputs, module.inputs.size());
    EXPECT_EQ(expected.outputs, module.outputs.size());
    EXPECT_EQ(expected.lights, module.lights.size());
    EXPECT_EQ(expected.children, panel->children.size());

    for (rack::engine::Input& input : module.inputs) {
        input.setVoltage(2.5f);
    }
    // A tenth of a second, 4800 samples. Instruments that failed to compile go through the same
    // calls, so process() must cope with them too, and their outputs must be finite as well.
    run(module, 48000 / 10);
    for (rack::engine::Output& output : module.outputs) {
        EXPECT_TRUE(std::isfinite(output.getVoltage()));
    }
    std::vector<standin::DrawCommand> frame = drawFrame(*panel);
    EXPECT_LT(0u, frame.size()) << "the panel image at least is drawn";
}

INSTANTIATE_TEST_SUITE_P(Files, RobustnessHostileInstrument,
                         ::testing::ValuesIn(hostileInstruments()),
                         [](const ::testing::TestParamInfo<HostileInstrument>& info) {
                             // GoogleTest takes only letters, digits and underscores in such a
                             // name and needs each to be unique, so a new case must be named
                             // accordingly.
                             return std::string(info.param.name);
                         });

TEST_F(RobustnessTest, CrlfFileReadsAsItsLfTwin) {
    std::string output;
    std::unique_ptr<VelloraRackWidget> crlf =
        load(withCrlf(std::string(SMALL_PANEL) + orchestra(PASS_THROUGH)), &output);
    std::unique_ptr<VelloraRackWidget> lf =
        load(std::string(SMALL_PANEL) + orchestra(PASS_THROUGH), &output);
    const std::vector<VelloraControl>& a = moduleOf(*crlf)->controls;
    const std::vector<VelloraControl>& b = moduleOf(*lf)->controls;
    // Stops the test when the lengths differ, since the loop below indexes both lists by the
    // length of one.
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i].type, a[i].type) << "control " << i;
        EXPECT_EQ(b[i].channel, a[i].channel) << "control " << i;
        EXPECT_EQ(b[i].text, a[i].text) << "control " << i;
        EXPECT_EQ(b[i].bounds, a[i].bounds) << "control " << i;
    }

    // The ports are bound to the channels the orchestra uses: the input comes out again.
    VelloraRackModule& module = *moduleOf(*crlf);
    ASSERT_EQ(0, module.instrument->status());
    module.inputs[0].setVoltage(1.5f);
    // The output lags the input by a period, so a few periods must pass before the voltage shows.
    // 1.5 has an exact float form and full scale is 1, which is why the comparison can be exact.
    run(module, 3 * module.instrument->ksmps());
    EXPECT_EQ(1.5f, module.outputs[0].getVoltage());
    EXPECT_EQ(1.f, module.lights[0].value);
}

TEST_F(RobustnessTest, EndedOrFailedModuleStaysSilent) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"CompileError", std::string(SMALL_PANEL) + orchestra("aout nosuchopcode 1, 2")},
        {"ScoreEndsAtOnce", std::string(SMALL_PANEL) + orchestra(PASS_THROUGH, "e")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        std::unique_ptr<VelloraRackWidget> panel = load(c.text, &output);
        VelloraRackModule& module = *moduleOf(*panel);
        // A voltage other than 0, so that an input still being passed through would show at the
        // output.
        module.inputs[0].setVoltage(3.f);
        run(module, 4800);
        EXPECT_NE(0, module.instrument->status());
        EXPECT_EQ(0.f, module.outputs[0].getVoltage());
        EXPECT_EQ(0.f, module.lights[0].value);
        const int index = module.instrument->position();
        // 100 calls are not a multiple of the 32 samples in a period: an index that still turned
        // would end 4 places on and not where it began.
        run(module, 100);
        EXPECT_EQ(index, module.instrument->position()) << "nothing moves once stopped";
    }
}

TEST_F(RobustnessTest, SamplesThatAreNotNumbersLeaveAsZeroVoltsAndTheNoticeSaysSo) {
    // The input picks NaN, an infinity, a number too large for a port's float, or 2 V; the first
    // periods are plain numbers.
    std::string output;
    // With nothing plugged in kin is 0, which fails the three tests and gives 2. An input of 2
    // selects 1e300, -1 selects the square root of a negative number, and 1 selects the division
    // by zero. The loop below goes through them in that order.
    std::unique_ptr<VelloraRackWidget> panel = load(
        std::string(SMALL_PANEL) + orchestra("ain chnget \"in\"\nkin = k(ain)\nkzero = 0\n"
                                             "kout = kin < 0 ? sqrt(kin) : "
                                             "(kin > 1.5 ? 1e300 : (kin > 0 ? 1 / kzero : 2))\n"
                                             "aout = kout\nchnset aout, \"out\""),
        &output);
    VelloraRackModule& module = *moduleOf(*panel);
    run(module, 480);
    EXPECT_FLOAT_EQ(module.outputs[0].getVoltage(), 2.f);
    EXPECT_EQ(module.notices.shown(), nullptr);
    for (float input : {2.f, -1.f, 1.f}) {
        module.inputs[0].setVoltage(input);
        run(module, 480);
        EXPECT_EQ(module.outputs[0].getVoltage(), 0.f) << input;
        // Has to end the test on a null pointer, because the next line reads through it. The
        // heading is the same for the three kinds of value, also for the infinity and the number
        // that is too large.
        ASSERT_NE(module.notices.shown(), nullptr);
        EXPECT_EQ(module.notices.shown()->heading, "the instrument puts out NaN");
    }
}

/// An SVG that the reader must survive, named for what is wrong with it.
struct HostileSvg {
    const char* name;
    std::function<std::string()> text;
};

std::string svgDocument(const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"30\">" + body +
           "</svg>";
}

const std::vector<HostileSvg>& hostileSvgs() {
    static const std::vector<HostileSvg> cases = {
        {"Empty", [] { return std::string(); }},
        {"TruncatedXml",
         [] {
             // The opening svg tag takes 63 characters, so a cut at 70 leaves "<rect x" and ends
             // the text inside a tag.
             return svgDocument("<rect x=\"1\" y=\"1\" width=\"10\" height=\"10\"/>").substr(0, 70);
         }},
        {"NotXml", [] { return std::string("\x89PNG\r\n\x1a\n\0\0\0", 12); }},
        {"HugeNumbers",
         [] {
             // The numbers lie around the edge of a float, whose largest value is about 3.4e38:
             // 3e38 still fits, 1e39 and 1e40 do not, and 1e300 fits a double alone. 1e-39 is
             // below the smallest normal float.
             return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1e39\" height=\"-1e39\" "
                    "viewBox=\"0 0 1e-39 1e39\">"
                    "<rect x=\"1e38\" y=\"-1e38\" width=\"3e38\" height=\"1e300\" "
                    "stroke-width=\"1e40\" stroke=\"#fff\"/>"
                    "<circle cx=\"99999999999999999999\" cy=\"0\" r=\"1e308\"/>"
                    "<path transform=\"scale(1e30) rotate(1e30)\" d=\"M1e38 1e38 L-1e38 1e38z\"/>"
                    "</svg>";
         }},
        {"DeepNesting",
         [] {
             // By the rules of SVG the nested shifts add up to 20000 * 0.001 = 20, which would put
             // the rectangle from 20 to 25 inside the 30 wide picture. The opening and closing
             // tags match, so depth is the one unusual thing here.
             return svgDocument(repeated("<g transform=\"translate(0.001 0)\">", 20000) +
                                "<rect width=\"5\" height=\"5\"/>" + repeated("</g>", 20000));
         }},
        {"AbsurdPathData",
         [] {
             return svgDocument(
                 "<path d=\"M nan inf C 1 2 3 Z Z Z q a 0 0 0 0 0 M\"/>"
                 "<path d=\"A 1e30 1e-30 720 1 1 5 5 a -0 0 0 1 0 1e30 1e30\"/>"
                 "<path d=\"M0,0" +
                 repeated(" l1,1 h-1 v-1 s 2 2 3 3 t 1 1", 20000) +
                 "\"/>"
                 "<path d=\"" +
                 repeated("M", 10000) +
                 "\"/>"
                 "<polygon points=\"1 2 3\"/><polyline points=\"\"/>"
                 "<rect width=\"-5\" height=\"nan\" rx=\"-1\"/><ellipse rx=\"-3\"/>");
         }},
    };
    return cases;
}

TEST_F(RobustnessTest, HostileSvgsDrawAsPlaceholderOrPicture) {
    for (const HostileSvg& hostile : hostileSvgs()) {
        SCOPED_TRACE(hostile.name);
        const std::string text = hostile.text();
        // A folder of its own, so that the window's cache, which goes by path, holds nothing of
        // the cases before; the same file stands as image line and as every panel asset.
        const fs::path caseFolder = folder / hostile.name;
        fs::create_directories(caseFolder / "res");
        fs::copy_file(folder / "res" / "Vera-Bold.ttf", caseFolder / "res" / "Vera-Bold.ttf");
        // Must precede the writes and the load below, since write() and the plug-in's assets go by
        // this path. The font is copied beforehand because the new folder starts out empty.
        plugin.path = caseFolder.string();
        write("picture.svg", text);
        for (const char* asset : {"VelloraRack.svg", "Port.svg", "Screw.svg"}) {
            write(fs::path("res") / asset, text);
        }
        std::string output;
        std::unique_ptr<VelloraRackWidget> panel =
            load("image bounds(10, 10, 40, 40), file(\"picture.svg\"), colour(200, 0, 0, 255)\n"
                 "screw bounds(0, 0, 15, 15)\ncvinput bounds(10, 300, 25, 25), channel(\"in\")\n" +
                     orchestra(PASS_THROUGH),
                 &output);
        VelloraImage* image = NULL;
        size_t notices = 0;
        for (rack::widget::Widget* child : panel->children) {
            if (!image) {
                image = dynamic_cast<VelloraImage*>(child);
            }
            notices += dynamic_cast<VelloraLimitsNotice*>(child) != NULL;
        }
        ASSERT_TRUE(image);
        // The four are the panel image, the picture, the screw and the input port. The notice is
        // taken off first because it is there only when the picture reports a problem, which the
        // next line checks.
        EXPECT_EQ(4u, panel->children.size() - notices);
        EXPECT_EQ(image->problem.empty() ? 0u : 1u, notices) << image->problem;

        std::vector<standin::DrawCommand> frame = drawFrame(*panel);
        // Whether a given file can be read is left open. If it gave no picture, some fill must
        // have the colour from the image line, (200, 0, 0), compared here as fractions of 255.
        if (!image->svgImage) {
            bool placeholder = false;
            for (const standin::DrawCommand& command : frame) {
                placeholder =
                    placeholder || (command.name == "fillColor" &&
                                    command.colour.r == 200.f / 255.f && command.colour.g == 0.f);
            }
            EXPECT_TRUE(placeholder) << "an unreadable picture shows the placeholder";
        }
        // Recording alone does not turn shapes into pixels. Rasterising the frame makes the
        // extreme coordinates go through that work as well; the width check shows that a result
        // came back.
        standin::RasterImage raster =
            standin::renderRecording(frame, static_cast<int>(panel->box.size.x),
                                     static_cast<int>(panel->box.size.y), 1.f, nvgRGBA(0, 0, 0, 0));
        EXPECT_EQ(static_cast<int>(panel->box.size.x), raster.width);
    }
}

/// Resident pages of this process.
long residentPages() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    // The first two fields of this Linux file are the total and the resident size, both in pages.
    // The first is read just to reach the second.
    statm >> size >> resident;
    return resident;
}

TEST_F(RobustnessTest, ThousandModulesAndPanelsComeAndGoWithoutGrowth) {
    write("Hostile.csd",
          std::string(SMALL_PANEL) +
              "label bounds(10, 100, 100, 20), text(\"LABEL\")\n"
              "button bounds(10, 130, 40, 20), channel(\"b\"), text(\"A\", \"B\")\n" +
              orchestra(PASS_THROUGH));
    const long pageKiB = sysconf(_SC_PAGESIZE) / 1024;
    long afterHundred = 0;
    ::testing::internal::CaptureStdout();
    for (int cycle = 1; cycle <= 1000; ++cycle) {
        // Built directly and not through load(), and the loop below does not use run(), because
        // both open a capture of their own while the one around this loop is active. The file is
        // written once, as the cycles all read the same text.
        std::unique_ptr<VelloraRackWidget> panel(new VelloraRackWidget(new VelloraRackModule()));
        VelloraRackModule& module = *moduleOf(*panel);
        ASSERT_EQ(0, module.instrument->status()) << "cycle " << cycle;
        rack::engine::Module::ProcessArgs args = {48000.f, 1.f / 48000.f};
        for (int i = 0; i < 64; ++i) {
            module.process(args);
        }
        drawFrame(*panel);
        if (cycle == 100) {
            // The baseline is taken after 100 cycles, when caches and the allocator have had time
            // to settle, so that what is filled once is not counted as growth.
            afterHundred = residentPages();
        }
    }
    ::testing::internal::GetCapturedStdout();
    // Pages times KiB per page: with pages of 4 KiB, 500 more pages are 2000 KiB. The limit of
    // 16384 KiB over 900 cycles leaves about 18 KiB for each.
    const long growthKiB = (residentPages() - afterHundred) * pageKiB;
    RecordProperty("growth_kib", std::to_string(growthKiB));
    // A module with its Csound instance takes megabytes: 900 lost ones would take gigabytes.
    EXPECT_LT(growthKiB, 16 * 1024) << "resident memory grew by " << growthKiB << " KiB";
}

} // namespace
