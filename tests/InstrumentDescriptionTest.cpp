/*
 * Checks how the widget lines of an instrument file become control records: defaults by type word,
 * identifiers that overwrite them, limits on what is read, and the channel names made from the
 * result. Most tests are tables whose lines go through parseText, which writes a scratch file and
 * hands its path to the parser; the records are then compared field by field with a defaults
 * record changed by hand. Colours need extra care: the parser keeps one shared set of components
 * from one colour to the next, so tests that leave a component out set that state first. Helpers
 * that name scratch files must be called from inside a running test.
 */
#include "InstrumentDescription.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Holds colour components as whole numbers from 0 to 255, the form used in the instrument lines,
// so that they compare exactly and print readably.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& other) const {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
};

// Lets googletest print the components when a comparison fails, instead of the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// The colour expected in a field that the type's defaults do not set: every component zero, alpha
// included.
const Rgba none = {0, 0, 0, 0};

Rgba componentsOf(const NVGcolor& colour) {
    // Rounds rather than cuts off: a component is a fraction of 255 stored as a float, so 20 may
    // come back as a hair under 20 and would be cut to 19.
    auto component = [](float value) { return static_cast<int>(std::lround(value * 255.0f)); };
    return {component(colour.r), component(colour.g), component(colour.b), component(colour.a)};
}

// Puts the shared colour components into a known state, whatever ran before.
void presetColourComponents(const Rgba& c) {
    // Goes through the parser itself, as that is what changes the shared components. All four are
    // written out, for a missing one would keep its older value: {1, 2, 3, 4} is read from "
    // colour(1,2,3,4)".
    VelloraParser::getColourFromText(
        " colour", " colour(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                       std::to_string(c.b) + "," + std::to_string(c.a) + ")");
}

// A file of this test's own, so that tests may run in parallel.
fs::path scratchFile(const std::string& suffix) {
    // Null while no test is running, so this may be called only from a test's body. The names give
    // paths such as VelloraParser.TextItems3.csd, with the suffix telling apart the files of one
    // test.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::path(VELLORA_BINARY_DIR) / "InstrumentDescriptionTest";
    fs::create_directories(dir);
    return dir / (std::string(info->test_suite_name()) + "." + info->name() + suffix + ".csd");
}

std::vector<VelloraControl> parseText(const std::string& content, const std::string& suffix = "") {
    fs::path path = scratchFile(suffix);
    // Binary mode keeps each byte as given, carriage returns included. The temporary stream closes
    // at the end of the statement, so the parser finds the whole file. Calls with the same suffix
    // overwrite each other's file.
    std::ofstream(path, std::ios::binary) << content;
    return VelloraParser::getVelloraControlVector(path.string());
}

std::string typeWordOf(const std::string& line) {
    // Without a blank, find gives npos and the whole line is the type word. A leading tab stays
    // part of it, just as in the records the parser makes.
    return line.substr(0, line.find(' '));
}

// Uses EXPECT throughout so that one run shows every differing field. A field added to
// VelloraControl goes unnoticed by these tests until it is compared here as well. The floats are
// compared exactly, so expected values must be written to give the same float, as 0.5f does.
void expectSameControl(const VelloraControl& actual, const VelloraControl& expected) {
    EXPECT_EQ(componentsOf(actual.colour), componentsOf(expected.colour)) << "colour";
    EXPECT_EQ(componentsOf(actual.trackerColour), componentsOf(expected.trackerColour))
        << "trackerColour";
    EXPECT_EQ(componentsOf(actual.outlineColour), componentsOf(expected.outlineColour))
        << "outlineColour";
    EXPECT_EQ(componentsOf(actual.fontColour), componentsOf(expected.fontColour)) << "fontColour";
    EXPECT_EQ(componentsOf(actual.textColour), componentsOf(expected.textColour)) << "textColour";
    EXPECT_EQ(componentsOf(actual.colour0), componentsOf(expected.colour0)) << "colour0";
    EXPECT_EQ(componentsOf(actual.colour1), componentsOf(expected.colour1)) << "colour1";
    EXPECT_EQ(actual.bounds, expected.bounds) << "bounds";
    EXPECT_EQ(actual.range, expected.range) << "range";
    EXPECT_EQ(actual.sizeWidth, expected.sizeWidth) << "sizeWidth";
    EXPECT_EQ(actual.corners, expected.corners) << "corners";
    EXPECT_EQ(actual.value, expected.value) << "value";
    EXPECT_EQ(actual.channel, expected.channel) << "channel";
    EXPECT_EQ(actual.type, expected.type) << "type";
    EXPECT_EQ(actual.text, expected.text) << "text";
    EXPECT_EQ(actual.isParameter, expected.isParameter) << "isParameter";
    EXPECT_EQ(actual.isLight, expected.isLight) << "isLight";
    EXPECT_EQ(actual.file, expected.file) << "file";
    EXPECT_EQ(actual.poly, expected.poly) << "poly";
    EXPECT_EQ(actual.voice, expected.voice) << "voice";
}

VelloraControl controlOfType(const std::string& type) {
    // The constructor uses the word only to choose defaults and leaves `type` empty, so it is set
    // here to match a record that came from the scanner.
    VelloraControl control(type);
    control.type = type;
    return control;
}

// Gives each type word to the constructor alone, with no file and no scanner. The last rows show
// that only an exact, case-sensitive keyword brings defaults of its own: "Rslider" gets the same
// record as "hslider".
TEST(VelloraControl, DefaultsFollowTheTypeWord) {
    struct Case {
        const char* typeWord;
        // The rows are filled by position, so the order of these seven colours is the order in
        // each row; a member added in between would shift what follows.
        Rgba colour, trackerColour, outlineColour, fontColour, textColour, colour0, colour1;
        std::vector<int> bounds;
        std::vector<float> range;
        const char* channel;
        std::vector<std::string> text;
        float value;
        bool isParameter, isLight;
    };
    const Rgba white = {255, 255, 255, 255};
    // Invisible like `none`, but with white components. The comparison looks at all four numbers,
    // so a default of one kind cannot pass for the other.
    const Rgba clear = {255, 255, 255, 0};
    const Rgba dark = {20, 20, 20, 255};
    const Rgba port = {180, 180, 180, 255};
    const Rgba black = {0, 0, 0, 255};
    const std::vector<int> small = {0, 0, 80, 30};
    const std::vector<int> common = {0, 0, 100, 100};
    const std::vector<float> unit = {0, 1, 0, 1, 0.01f};
    // Differs from `unit` only in the last number, 1 instead of 0.01.
    const std::vector<float> toggle = {0, 1, 0, 1, 1};
    const Case cases[] = {
        {"rslider",
         {220, 220, 220, 255},
         {0, 128, 0, 255},
         {25, 25, 25, 255},
         none,
         white,
         none,
         none,
         {0, 0, 80, 80},
         unit,
         "rslider_",
         {""},
         0,
         true,
         false},
        {"button",
         none,
         none,
         none,
         white,
         white,
         dark,
         {30, 30, 30, 255},
         small,
         toggle,
         "button_",
         {},
         0,
         true,
         false},
        {"checkbox",
         none,
         none,
         none,
         white,
         white,
         dark,
         {147, 210, 0, 255},
         small,
         toggle,
         "checkbox_",
         {""},
         0,
         true,
         false},
        {"label",
         clear,
         none,
         none,
         white,
         none,
         none,
         none,
         small,
         unit,
         "",
         {""},
         0,
         false,
         false},
        {"combobox",
         dark,
         none,
         none,
         {0, 255, 0, 255},
         none,
         none,
         none,
         small,
         {1, 2, 1, 1, 0.01f},
         "combobox_",
         {},
         1,
         true,
         false},
        {"groupbox",
         clear,
         none,
         white,
         white,
         none,
         none,
         none,
         small,
         unit,
         "",
         {"Groupbox"},
         0,
         false,
         false},
        {"image", white, none, white, none, none, none, none, small, unit, "", {}, 0, false, false},
        {"light",
         {255, 0, 0, 255},
         none,
         white,
         none,
         none,
         none,
         none,
         small,
         unit,
         "",
         {},
         0,
         false,
         true},
        {"form", dark, none, none, none, none, none, none, common, unit, "", {}, 0, false, false},
        {"cvinput",
         dark,
         none,
         port,
         black,
         none,
         none,
         none,
         common,
         unit,
         "cvinput_",
         {""},
         0,
         false,
         false},
        {"cvoutput",
         dark,
         none,
         port,
         black,
         none,
         none,
         none,
         common,
         unit,
         "cvoutput_",
         {""},
         0,
         false,
         false},
        {"screw",
         none,
         none,
         none,
         none,
         none,
         none,
         none,
         common,
         unit,
         "",
         {""},
         0,
         false,
         false},
        // No exact keyword: the common defaults only.
        {"hslider",
         none,
         none,
         none,
         none,
         none,
         none,
         none,
         common,
         unit,
         "",
         {},
         0,
         false,
         false},
        {"Rslider",
         none,
         none,
         none,
         none,
         none,
         none,
         none,
         common,
         unit,
         "",
         {},
         0,
         false,
         false},
        {"cslider",
         none,
         none,
         none,
         none,
         none,
         none,
         none,
         common,
         unit,
         "",
         {},
         0,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeWord);
        VelloraControl control(c.typeWord);
        EXPECT_EQ(componentsOf(control.colour), c.colour) << "colour";
        EXPECT_EQ(componentsOf(control.trackerColour), c.trackerColour) << "trackerColour";
        EXPECT_EQ(componentsOf(control.outlineColour), c.outlineColour) << "outlineColour";
        EXPECT_EQ(componentsOf(control.fontColour), c.fontColour) << "fontColour";
        EXPECT_EQ(componentsOf(control.textColour), c.textColour) << "textColour";
        EXPECT_EQ(componentsOf(control.colour0), c.colour0) << "colour0";
        EXPECT_EQ(componentsOf(control.colour1), c.colour1) << "colour1";
        EXPECT_EQ(control.bounds, c.bounds);
        EXPECT_EQ(control.range, c.range);
        EXPECT_EQ(control.channel, c.channel);
        EXPECT_EQ(control.text, c.text);
        EXPECT_EQ(control.value, c.value);
        EXPECT_EQ(control.isParameter, c.isParameter);
        EXPECT_EQ(control.isLight, c.isLight);
        // These four are the same for every type word, so they are checked here and not listed in
        // the rows.
        EXPECT_EQ(control.sizeWidth, 0);
        EXPECT_EQ(control.corners, 3);
        EXPECT_EQ(control.type, "") << "the scanner sets the type, not the constructor";
        EXPECT_EQ(control.file, "");
    }
}

// Changes an element, the length and a bound of the copy, so that vectors shared between the two
// records would show in the original.
TEST(VelloraControl, CopiesAreIndependent) {
    VelloraControl original("label");
    original.text = {"a", "b", "c"};
    VelloraControl copy = original;
    copy.text[1] = "changed";
    copy.text.push_back("d");
    copy.bounds[0] = 7;
    EXPECT_EQ(original.text, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(original.bounds, (std::vector<int>{0, 0, 80, 30}));
}

// One line, one record: the type's defaults with exactly the listed changes.
TEST(VelloraParser, IdentifiersOverwriteDefaults) {
    struct Case {
        const char* line;
        // Applied to a fresh defaults record. What a case does not change must still equal the
        // default, so an identifier that touches a field it should not fails the case too.
        std::function<void(VelloraControl&)> change;
    };
    using C = VelloraControl;
    const Case cases[] = {
        {R"(rslider bounds(10, 20, 60, 70) channel("gain") range(0, 10, 5, 2, 0.5) value(3.5))"
         R"( corners(5) size(120, 40) file("knob.svg") text("Gain"))",
         [](C& c) {
             // The third number of range( and value( are kept apart, here 5 and 3.5. Of size(120,
             // 40) only the width is recorded, and the single text item takes the place of the
             // empty default item.
             c.bounds = {10, 20, 60, 70};
             c.channel = "gain";
             c.range = {0, 10, 5, 2, 0.5f};
             c.value = 3.5f;
             c.corners = 5;
             c.sizeWidth = 120;
             c.file = "knob.svg";
             c.text = {"Gain"};
         }},
        // Values are found anywhere, the first occurrence counts, blanks inside stay.
        {R"(rslider channel( "gain" ))", [](C& c) { c.channel = " gain "; }},
        {R"(rslider channel("a") channel("b"))", [](C& c) { c.channel = "a"; }},
        {R"(rslider channel("gain")", [](C& c) { c.channel = "gain"; }},
        {R"(rslider channel())", [](C& c) { c.channel = ""; }},
        {R"(rslider bounds(1, 2, 3, 4) ; channel("late"))",
         [](C& c) {
             // A semicolon in the middle of a line does not start a comment: the channel after it
             // is still read.
             c.bounds = {1, 2, 3, 4};
             c.channel = "late";
         }},
        // An identifier needs a blank before it and "(" right after its name.
        {R"(rslider bounds(1, 2, 3, 4)channel("glued"))",
         [](C& c) {
             // The channel follows the parenthesis without a blank and is not recognised, so the
             // record keeps the default "rslider_".
             c.bounds = {1, 2, 3, 4};
         }},
        {"rslider bounds (1, 2, 3, 4)", [](C&) {}},
        {"rslider value(1)\tbounds(1, 2, 3, 4)", [](C& c) { c.value = 1; }},
        // Number lists: missing items keep defaults, extra and empty items vanish.
        {"label bounds(5, 6, 7)",
         [](C& c) {
             // The fourth number is missing, so the label's default height of 30 stays.
             c.bounds = {5, 6, 7, 30};
         }},
        {"label bounds(1, 2, 3, 4, 5)",
         [](C& c) {
             // The fifth number has no place in the bounds and is dropped.
             c.bounds = {1, 2, 3, 4};
         }},
        {"label bounds(,10,, 20.9, -3.7, x)",
         [](C& c) {
             // The empty items are skipped, which moves 10 to the first place. Fractions are cut
             // toward zero, 20.9 to 20 and -3.7 to -3, and the word x counts as 0 instead of being
             // left out.
             c.bounds = {10, 20, -3, 0};
         }},
        {"label bounds(1e20, -1e20, nan, 4)",
         [](C& c) {
             // Numbers beyond the range of an int stop at its ends, and nan becomes 0.
             c.bounds = {INT_MAX, INT_MIN, 0, 4};
         }},
        {"rslider range(-1, 1, 0.5)",
         [](C& c) {
             // The last two numbers keep their defaults. The 0.5 goes into the range alone:
             // `value` stays at 0.
             c.range = {-1, 1, 0.5f, 1, 0.01f};
         }},
        {"rslider range(0, 1, 0, 1, 0.1, 9)",
         [](C& c) {
             // The sixth number, 9, is dropped.
             c.range = {0, 1, 0, 1, 0.1f};
         }},
        {"combobox value()", [](C& c) { c.value = 0; }},
        {"rslider value(abc)", [](C&) {}},
        {R"(rslider value(" 2.5"))", [](C& c) { c.value = 2.5f; }},
        {"form size(300, 380)", [](C& c) { c.sizeWidth = 300; }},
        {"form size( -12px)", [](C& c) { c.sizeWidth = -12; }},
        {"form size(wide)", [](C&) {}},
        {"form size()", [](C&) {}},
        {"form size(99999999999)", [](C&) {}},
        {"form size(-2147483649)", [](C&) {}},
        // A quoted text is searched like the rest of the line.
        {R"~(label text("see bounds(5, 6, 7, 8)") bounds(1, 2, 3, 4))~",
         [](C& c) {
             // The first " bounds(" stands inside the quotes and wins. The text value ends at the
             // first closing parenthesis, giving "see bounds(5, 6, 7, 8; its first and last
             // characters, the quote and the 8, are dropped. The blank left after the last comma
             // is trimmed to an empty item, and with several items the empty default stays in
             // front.
             c.bounds = {5, 6, 7, 8};
             c.text = {"", "see bounds(5", "6", "7", ""};
         }},
        {"image corners(7.9)", [](C& c) { c.corners = 7; }},
        {"image corners(abc)", [](C& c) { c.corners = 0; }},
        {R"(image file("res/pic.svg"))", [](C& c) { c.file = "res/pic.svg"; }},
        // Words that contain a keyword without being one get the identifiers, not the defaults.
        {R"(hslider bounds(1, 2, 3, 4) channel("h"))",
         [](C& c) {
             // The starting record has the common defaults, such as an empty channel, and not
             // those of rslider.
             c.bounds = {1, 2, 3, 4};
             c.channel = "h";
         }},
        {R"(Rslider channel("x"))", [](C& c) { c.channel = "x"; }},
        {"\trslider bounds(1, 2, 3, 4)",
         [](C& c) {
             // The tab belongs to the type word, so this is not the keyword rslider: the type
             // reads "\trslider" and the other fields keep the common defaults.
             c.bounds = {1, 2, 3, 4};
         }},
        {"myform size(9)", [](C& c) { c.sizeWidth = 9; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The distance from the start of the table is the row number, which gives each case a
        // scratch file of its own.
        std::vector<VelloraControl> controls =
            parseText(std::string(c.line) + "\n", std::to_string(&c - cases));
        ASSERT_EQ(controls.size(), 1u);
        VelloraControl expected = controlOfType(typeWordOf(c.line));
        c.change(expected);
        expectSameControl(controls[0], expected);
    }
}

// Follows the items of text( into the list and, for combobox and cslider, into the range. Only
// these two fields are compared.
TEST(VelloraParser, TextItems) {
    struct Case {
        const char* line;
        // The complete list expected, including a default item that stayed in front of the new
        // ones.
        std::vector<std::string> text;
        std::vector<float> range; // empty: the type's default
    };
    const std::vector<float> keep;
    // For a combobox the second number of the range is the count of items, so three give 3 and the
    // one empty item of text() gives 1. For a cslider it is the count less 2 but not below 0:
    // three items give 1, two or one give 0. A range( on the line then replaces as many numbers as
    // it holds, so range(0, 2, 1) leaves the last two from the items.
    const Case cases[] = {
        // One item replaces the first default item; several go after the defaults.
        {R"(label text("Hello"))", {"Hello"}, keep},
        {R"(label text("A", "B"))", {"", "A", "B"}, keep},
        {R"(groupbox text("Title"))", {"Title"}, keep},
        {R"(groupbox text("a", "b"))", {"Groupbox", "a", "b"}, keep},
        {"label text(\" a ,\tb \")", {"", "a", "b"}, keep},
        {R"(label text("a",,"b"))", {"", "a", "b"}, keep},
        // The first and the last character of the value are dropped unread.
        {"label text(Hello)", {"ell"}, keep},
        {R"(label text("a")", {"a"}, keep},
        // Short or unfinished values.
        {"label text(", {""}, keep},
        {"label text()", {""}, keep},
        {R"(label text("))", {""}, keep},
        {R"(label text(""))", {""}, keep},
        // A single item on a type without default items is appended.
        {R"(button text("Go"))", {"Go"}, keep},
        {R"(image text("pic"))", {"pic"}, keep},
        // Values longer than 31 characters are split whole.
        {R"(label text("alpha-alpha-alpha", "beta-beta-beta-beta", "gamma-gamma-gamma"))",
         {"", "alpha-alpha-alpha", "beta-beta-beta-beta", "gamma-gamma-gamma"},
         keep},
        // Combo boxes and cslider derive their range from the items; range( comes later and wins.
        {R"(combobox text("One", "Two", "Three"))", {"One", "Two", "Three"}, {0, 3, 0, 1, 1}},
        {R"(combobox range(0, 2, 1) text("One", "Two", "Three"))",
         {"One", "Two", "Three"},
         {0, 2, 1, 1, 1}},
        {R"(combobox text("Only"))", {"Only"}, {0, 1, 0, 1, 1}},
        {"combobox text()", {""}, {0, 1, 0, 1, 1}},
        {R"(cslider text("a", "b", "c"))", {"a", "b", "c"}, {0, 1, 0, 1, 1}},
        {R"(cslider text("a"))", {"a"}, {0, 0, 0, 1, 1}},
        {R"(cslider text("a", "b"))", {"a", "b"}, {0, 0, 0, 1, 1}},
        {R"(hslider text("a", "b", "c"))", {"a", "b", "c"}, keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<VelloraControl> controls =
            parseText(std::string(c.line) + "\n", std::to_string(&c - cases));
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(controls[0].text, c.text);
        // An empty `range` in the row is looked up from the constructor here, so a changed default
        // needs no change in this table.
        EXPECT_EQ(controls[0].range,
                  c.range.empty() ? VelloraControl(typeWordOf(c.line)).range : c.range);
    }
}

// Covers three rules at once: missing components are taken from the colour converted before,
// numbers keep their low 8 bits, and the conversion order is fixed whatever the order on the line.
TEST(VelloraParser, ColourConversion) {
    using Field = NVGcolor VelloraControl::*;
    struct Case {
        const char* line;
        Rgba before; // the shared components when the line is read
        // Only the fields listed here are compared; the pointers to members let one table cover
        // each colour field.
        std::vector<std::pair<Field, Rgba>> colours;
    };
    const Rgba start = {1, 2, 3, 4};
    // 300 gives 44 because 300 - 256 = 44, while -1 and 511 both have their low 8 bits set and
    // give 255. The order shows in the borrowed parts: trackercolour(5, 5, 5) gets alpha 77 from
    // the textcolour written after it, and colour:1(2, 2) gets 3 and 33 from colour:0, so those
    // are converted first.
    const Case cases[] = {
        {"label colour(10, 20, 30, 40)", start, {{&VelloraControl::colour, {10, 20, 30, 40}}}},
        // Missing components come from the colour read before.
        {"label colour(10, 20, 30)", start, {{&VelloraControl::colour, {10, 20, 30, 4}}}},
        {"label colour(10, 20, 30)", {9, 9, 9, 0}, {{&VelloraControl::colour, {10, 20, 30, 0}}}},
        {"label colour(10,,20)", start, {{&VelloraControl::colour, {10, 20, 3, 4}}}},
        {"label colour(1, 2, 3, 4, 5, 6)", {9, 9, 9, 9}, {{&VelloraControl::colour, {1, 2, 3, 4}}}},
        // Low 8 bits only; numbers convert leniently, quoted ones to 0.
        {"label colour(256, 300, -1, 511)", start, {{&VelloraControl::colour, {0, 44, 255, 255}}}},
        {R"(label colour("10", 20.9, -0.5, 1e10))",
         start,
         {{&VelloraControl::colour, {0, 20, 0, 255}}}},
        // Colours are converted in a fixed order, not the order of the line.
        {"label fontcolour(9, 9, 9) colour(10, 20, 30, 0)",
         start,
         {{&VelloraControl::fontColour, {9, 9, 9, 0}}, {&VelloraControl::colour, {10, 20, 30, 0}}}},
        {"rslider trackercolour(5, 5, 5) textcolour(1, 1, 1, 77)",
         start,
         {{&VelloraControl::trackerColour, {5, 5, 5, 77}},
          {&VelloraControl::textColour, {1, 1, 1, 77}}}},
        {"button colour:1(2, 2) colour:0(3, 3, 3, 33) outlinecolour(7, 7, 7, 70)",
         start,
         {{&VelloraControl::colour1, {2, 2, 3, 33}},
          {&VelloraControl::colour0, {3, 3, 3, 33}},
          {&VelloraControl::outlineColour, {7, 7, 7, 70}}}},
        // Each colour has its own name: none of them is taken for " colour(".
        {"button colour:0(1, 2, 3, 4) fontcolour(5, 6, 7, 8)",
         start,
         {{&VelloraControl::colour, none},
          {&VelloraControl::colour0, {1, 2, 3, 4}},
          {&VelloraControl::fontColour, {5, 6, 7, 8}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Has to come directly before the parse, since each parsed colour changes the shared
        // components and the row before would otherwise leak into this one.
        presetColourComponents(c.before);
        std::vector<VelloraControl> controls =
            parseText(std::string(c.line) + "\n", std::to_string(&c - cases));
        ASSERT_EQ(controls.size(), 1u);
        for (const auto& colour : c.colours) {
            EXPECT_EQ(componentsOf(controls[0].*colour.first), colour.second);
        }
    }
}

// The second file gives no alpha and receives the 0 of the first. A change that resets the
// components for each file would alter how such instruments look.
TEST(VelloraParser, ColourComponentsCarryOverBetweenFiles) {
    parseText("label colour(1, 2, 3, 0)\n", "-first");
    std::vector<VelloraControl> controls = parseText("label colour(9, 9, 9)\n", "-second");
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(componentsOf(controls[0].colour), (Rgba{9, 9, 9, 0}));
}

TEST(VelloraParser, GetColourFromTextUpdatesTheSharedComponents) {
    presetColourComponents({10, 20, 30, 40});
    // The pointer leads to the parser's own array and is not the caller's to free. Its numbers
    // change with the next colour that is read, so copy them if they are needed later. The call
    // gives three components, hence the 40 left from the preset.
    int* components = VelloraParser::getColourFromText(" fontcolour", "label fontcolour(1, 2, 3)");
    EXPECT_EQ((Rgba{components[0], components[1], components[2], components[3]}),
              (Rgba{1, 2, 3, 40}));
    EXPECT_EQ(VelloraParser::getColourFromText(" colour", "label colour(5, 6, 7, 8, 9)"),
              components)
        << "one shared array";
    EXPECT_EQ((Rgba{components[0], components[1], components[2], components[3]}),
              (Rgba{5, 6, 7, 8}));
    VelloraParser::getColourFromText(" colour", "label bounds(1, 2, 3, 4)");
    EXPECT_EQ((Rgba{components[0], components[1], components[2], components[3]}),
              (Rgba{5, 6, 7, 8}))
        << "a colour that is not on the line changes nothing";
}

// The value runs from behind the identifier to the first closing parenthesis, with quotes taken
// out wherever they stand: "a"b" c becomes ab c. An identifier that is not on the line gives an
// empty string, the same as empty parentheses, so the result alone does not tell the two apart.
TEST(VelloraParser, GetParameter) {
    struct Case {
        const char* line;
        const char* identifier;
        const char* expected;
    };
    // The last row has an empty identifier, which matches at the start of the line: the value is
    // a"b, up to the first parenthesis, and becomes ab.
    const Case cases[] = {
        {R"(rslider channel("gain") bounds(1, 2, 3, 4))", " channel(", "gain"},
        {R"(rslider channel( "gain" ))", " channel(", " gain "},
        {R"(rslider channel("a") channel("b"))", " channel(", "a"},
        {"rslider channel()", " channel(", ""},
        {R"(rslider channel("a"b" c)", " channel(", "ab c"},
        {R"(rslider bounds(1, 2, 3, 4))", " channel(", ""},
        {R"(a"b)c)", "", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(VelloraParser::getParameter(c.line, c.identifier), c.expected);
    }
}

// Only the two ends are trimmed, and only of the characters given: blanks inside stay, a string of
// nothing but blanks becomes empty, and an empty set removes nothing.
TEST(VelloraParser, Trim) {
    struct Case {
        const char* str;
        const char* whitespace;
        const char* expected;
    };
    const Case cases[] = {
        {" \t a b \t ", " \t", "a b"},
        {" \t\t ", " \t", ""},
        {"", " \t", ""},
        {"abc", " \t", "abc"},
        {" a ", "", " a "},
        {"xxaxx", "x", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.str + "\"");
        EXPECT_EQ(VelloraParser::trim(c.str, c.whitespace), c.expected);
    }
}

TEST(VelloraParser, ReadsTheWidgetSectionInLineOrder) {
    // Three of these lines give records. The commented line, the one with a leading blank, the
    // unknown word knob and the bare label give none, and the slider behind the closing tag is no
    // longer read.
    std::vector<VelloraControl> controls = parseText(R"(<Vellora>
form size(300, 380)
rslider bounds(10, 10, 60, 60)
; rslider channel("commented")
 rslider channel("leading blank")
knob bounds(1, 2, 3, 4)
label
rslider bounds(80, 10, 60, 60)
</Vellora>
rslider channel("after the section")
<CsoundSynthesizer>
)");
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0].type, "form");
    EXPECT_EQ(controls[0].sizeWidth, 300);
    EXPECT_EQ(controls[1].bounds[0], 10);
    EXPECT_EQ(controls[2].bounds[0], 80);
    // Both sliders have the default channel, so nothing was taken over from the skipped lines
    // between them.
    EXPECT_EQ(controls[1].channel, "rslider_");
    EXPECT_EQ(controls[2].channel, "rslider_");
}

// The characters "</" are enough, even inside a quoted text or a comment. The line that holds them
// gives no record either, which is why only the form is left.
TEST(VelloraParser, AnyLineHoldingTheClosingMarkEndsTheSection) {
    const char* const files[] = {
        "label text(\"a</b\")\nrslider bounds(1, 2, 3, 4)\n",
        ";</Vellora>\nrslider bounds(1, 2, 3, 4)\n",
    };
    for (std::size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i]);
        std::vector<VelloraControl> controls =
            parseText(std::string("form size(100)\n") + files[i], std::to_string(i));
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(controls[0].type, "form");
    }
}

TEST(VelloraParser, MissingOrUnreadableFileGivesEmptyList) {
    fs::path missing = scratchFile("-missing");
    // A file of this name left by an earlier run would spoil the case.
    fs::remove(missing);
    EXPECT_TRUE(VelloraParser::getVelloraControlVector(missing.string()).empty());
    EXPECT_TRUE(VelloraParser::getVelloraControlVector(VELLORA_BINARY_DIR).empty())
        << "a directory";
    EXPECT_TRUE(VelloraParser::getVelloraControlVector("").empty());
}

TEST(VelloraParser, CarriageReturnsStayInTheLine) {
    std::vector<VelloraControl> controls = VelloraParser::getVelloraControlVector(
        std::string(VELLORA_FIXTURES_DIR) + "/description-crlf.csd");
    // Lines end at the newline alone, so a carriage return stays as the last character. Values
    // with a closing parenthesis end before it and come out the same as in a file without carriage
    // returns.
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0].type, "form");
    EXPECT_EQ(controls[0].sizeWidth, 300);
    EXPECT_EQ(controls[1].type, "rslider");
    EXPECT_EQ(controls[1].bounds, (std::vector<int>{10, 20, 60, 60}));
    EXPECT_EQ(controls[1].channel, "gain");
    EXPECT_EQ(controls[1].text, (std::vector<std::string>{"Gain"}));
    EXPECT_EQ(controls[2].channel, "mute\r") << "no closing parenthesis: the value runs on";
}

TEST(VelloraParser, BytesThatAreNotTextAreJustBytes) {
    std::vector<VelloraControl> controls = VelloraParser::getVelloraControlVector(
        std::string(VELLORA_FIXTURES_DIR) + "/description-binary.csd");
    ASSERT_EQ(controls.size(), 2u);
    // The length is given because a plain literal would end at the zero byte and the comparison
    // would expect only "a".
    EXPECT_EQ(controls[0].text, (std::vector<std::string>{std::string("a\0b", 3)}));
    EXPECT_EQ(controls[0].bounds, (std::vector<int>{1, 2, 3, 4}));
    // The type word need not be readable: bytes in front of "slider" make it a word that is no
    // keyword but still gives a record. In the channel below, 0x28 is an opening parenthesis,
    // which has no meaning inside a value.
    EXPECT_EQ(controls[1].type, "\xff\xfeslider");
    EXPECT_EQ(controls[1].channel, "\xc3\x28");
}

TEST(VelloraParser, LinesUpToTheLimitAreReadWholeAndLongerOnesLeftOut) {
    // 4096 bytes with the label's identifiers around the item.
    const std::string prefix = "label text(\"";
    const std::string suffix = "\") bounds(1, 2, 3, 4)";
    // The prefix takes 12 bytes and the suffix 21, which leaves 4063 for the item.
    const std::string item(4096 - prefix.size() - suffix.size(), 'x');
    const std::string longest = prefix + item + suffix;
    ASSERT_EQ(4096u, longest.size());
    const fs::path path = fs::path(::testing::TempDir()) / "vellora-line-limit.csd";
    std::ofstream(path, std::ios::binary)
        << longest << "\n" << longest << "x\n; " << std::string(100000, ';') << "\nscrew bounds(5, 6, 7, 8)\n";
    VelloraWidgetSection section = VelloraParser::readWidgetSection(path.string());
    ASSERT_EQ(2u, section.controls.size());
    EXPECT_EQ(std::vector<std::string>{item}, section.controls[0].text);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), section.controls[0].bounds);
    // Runs parallel to `controls`: the line number of each record, counted from 1, with the
    // skipped lines counted too.
    EXPECT_EQ((std::vector<int>{1, 4}), section.lines);
    EXPECT_EQ(std::vector<std::string>{"line 2 is longer than 4 KiB: it is left out"},
              section.limitNotices);
    fs::remove(path);
}

TEST(VelloraParser, ReadsAtMostItsLimitsOfAnyFile) {
    const fs::path folder = fs::path(::testing::TempDir()) / "vellora-reader-limits";
    fs::create_directories(folder);
    std::string manyControls;
    // 5000 lines of 25 bytes make 125000 bytes, far below 1 MiB, so the number of controls is the
    // limit that is met.
    for (int i = 0; i < 5000; ++i)
        manyControls += "screw bounds(1, 1, 1, 1)\n";
    std::ofstream(folder / "many.csd", std::ios::binary) << manyControls;
    // One control and then 2 MiB of comment in a single line: the section passes 1 MiB while the
    // number of controls stays at one, and the control read before the limit is kept.
    std::ofstream(folder / "long.csd", std::ios::binary)
        << "screw bounds(1, 1, 1, 1)\n" << std::string(2 << 20, ';');
    struct Case {
        const char* name;
        size_t controls;
        // Compared as a whole list, so an additional notice fails the case as well. The missing
        // file expects none: it counts as an empty section.
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"many.csd", 4096, {"more than 4096 controls: line 4097 and the lines after it are left out"}},
        {"long.csd", 1, {"the widget section is longer than 1 MiB: the rest is not read"}},
        {"missing.csd", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelloraWidgetSection section = VelloraParser::readWidgetSection((folder / c.name).string());
        EXPECT_EQ(c.controls, section.controls.size());
        EXPECT_EQ(c.notices, section.limitNotices);
    }
    // Unlike a missing file, a path that exists but is not a regular file is reported, with the
    // path as it was given.
    VelloraWidgetSection directory = VelloraParser::readWidgetSection(folder.string());
    EXPECT_EQ(0u, directory.controls.size());
    EXPECT_EQ(std::vector<std::string>{folder.string() + " is not a regular file"},
              directory.limitNotices);
    fs::remove_all(folder);
}

std::vector<VelloraControl> controlsOfTypes(const std::vector<std::string>& types) {
    std::vector<VelloraControl> controls;
    for (std::size_t i = 0; i < types.size(); ++i) {
        controls.push_back(controlOfType(types[i]));
        // Different channels make the records distinguishable, so that a selection returning the
        // wrong one of two equal types is noticed.
        controls.back().channel = "channel" + std::to_string(i);
    }
    return controls;
}

// Every control counts except those whose type is exactly form, groupbox, cvinput or cvoutput. In
// the second row that leaves rslider, label and light, so 3; the last row's near misses, "groupbox
// " with its blank among them, are all counted.
TEST(VelloraParser, CountsControlChannels) {
    struct Case {
        std::vector<std::string> types;
        int expected;
    };
    const Case cases[] = {
        {{}, 0},
        {{"form", "groupbox", "cvinput", "cvoutput", "rslider", "label", "light"}, 3},
        {{"image", "screw", "hslider", "button", "checkbox", "combobox"}, 6},
        {{"cvinput2", "myform", "CVInput", "groupbox "}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.types));
        EXPECT_EQ(VelloraParser::getNumberOfControlChannels(controlsOfTypes(c.types)), c.expected);
    }
}

TEST(VelloraParser, SelectsControlsOfOneTypeWord) {
    std::vector<VelloraControl> controls =
        controlsOfTypes({"cvinput", "rslider", "cvinput2", "CVInput", "cvoutput", "cvinput"});
    // Gives the first match values that differ from the defaults, so the comparison below shows
    // that whole records are returned and not just new ones of the same type.
    controls[0].bounds = {1, 2, 3, 4};
    controls[0].text = {"in", "put"};
    controls[0].colour = nvgRGBA(1, 2, 3, 4);
    // A deep copy taken before the calls, to show at the end that selecting leaves the list it was
    // given unchanged.
    const std::vector<VelloraControl> before = controls;

    std::vector<VelloraControl> inputs = VelloraParser::getAudioChannels(controls, "cvinput");
    ASSERT_EQ(inputs.size(), 2u);
    // The matches keep their order: the two exact "cvinput" records are at 0 and 5, while
    // "cvinput2" and "CVInput" are passed over.
    expectSameControl(inputs[0], controls[0]);
    expectSameControl(inputs[1], controls[5]);
    EXPECT_TRUE(VelloraParser::getAudioChannels(controls, "form").empty());
    EXPECT_TRUE(VelloraParser::getAudioChannels({}, "cvinput").empty());

    ASSERT_EQ(controls.size(), before.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        expectSameControl(controls[i], before[i]);
    }
}

// A poly of 0 means that the control is not polyphonic and keeps its plain channel name. Once a
// port has poly(, the count is held between 1 and 16, so 0, -3 and the word four all give 1 and 40
// gives 16. Even a count of 1 adds the number, as in "out1". Types other than the two ports ignore
// poly(.
TEST(VelloraParser, PolyGivesPortsTheirVoiceCount) {
    struct Case {
        const char* line;
        int poly;
        std::vector<std::string> channels;
    };
    const Case cases[] = {
        {"cvinput channel(\"pitch\") poly(4)", 4, {"pitch1", "pitch2", "pitch3", "pitch4"}},
        {"cvoutput channel(\"out\") poly(1)", 1, {"out1"}},
        {"cvinput channel(\"gate\")", 0, {"gate"}},
        {"cvinput channel(\"low\") poly(0)", 1, {"low1"}},
        {"cvinput channel(\"low\") poly(-3)", 1, {"low1"}},
        {"cvinput channel(\"many\") poly(40)", 16, {}},
        {"cvinput channel(\"word\") poly(four)", 1, {"word1"}},
        {"rslider channel(\"knob\") poly(4)", 0, {"knob"}},
        {"cvinput2 channel(\"near\") poly(4)", 0, {"near"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<VelloraControl> controls = parseText(std::string(c.line) + "\n");
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(controls[0].poly, c.poly);
        std::vector<std::string> names = VelloraParser::getChannelNames(controls[0]);
        // The row for 16 voices lists no names; the count and the last name stand for the whole
        // series.
        if (c.poly == 16) {
            ASSERT_EQ(names.size(), 16u);
            EXPECT_EQ(names.back(), "many16");
        } else {
            EXPECT_EQ(names, c.channels);
        }
    }
}

TEST(VelloraParser, NumberedChannelsThatCollideAreReported) {
    // The polyphonic "osc" takes osc1 to osc4, so the rslider "osc1" meets its first voice. The
    // cvoutput "osc" does not collide, as no voice has the bare name, and "out" takes only out1
    // and out2, which leaves "out3" free for the light.
    std::vector<VelloraControl> controls = parseText("form size(120, 380) voice(\"Voice\")\n"
                                                     "cvinput channel(\"osc\") poly(4)\n"
                                                     "rslider channel(\"osc1\")\n"
                                                     "cvoutput channel(\"osc\")\n"
                                                     "cvoutput channel(\"out\") poly(2)\n"
                                                     "light channel(\"out3\")\n");
    EXPECT_EQ(VelloraParser::getChannelCollisions(controls),
              std::vector<std::string>{
                  "channel \"osc1\" is voice 1 of the polyphonic cvinput \"osc\" and also the "
                  "channel of a rslider"});
    EXPECT_EQ(VelloraParser::getVoiceInstrument(controls), "Voice");
    EXPECT_EQ(VelloraParser::getVoiceInstrument(parseText("rslider voice(\"Voice\")\n", "-knob")),
              "")
        << "only a form names the voice instrument";
}

} // namespace
