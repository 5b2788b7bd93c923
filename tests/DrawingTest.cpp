/*
 * Checks a recording NanoVG context by making ordinary nvg calls on it and reading back what they
 * left. Each recorded command carries its name and arguments, a snapshot of the draw state and,
 * for text, the rows laid out, so a test can look at a single call or at a whole sequence. The
 * first tests cover recording, defaults, transforms, scissors and gradients; the later ones cover
 * fonts and text layout. Text expectations are mostly derived from widths measured through the
 * same context, since layout depends on its font, size, spacing and scale.
 */
#include <standin/DrawingRecorder.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using standin::DrawCommand;
using standin::TextRow;

namespace {

// An absolute path from the build, so that loading does not depend on the working folder.
const char* const fontFile = VELLORA_SOURCE_DIR "/res/Vera-Bold.ttf";

// Lets unique_ptr release a context through the recorder's own function, also when a failed ASSERT
// leaves a test early.
struct ContextDeleter {
    void operator()(NVGcontext* ctx) const { standin::deleteRecordingContext(ctx); }
};
using Context = std::unique_ptr<NVGcontext, ContextDeleter>;

Context newContext() {
    return Context(standin::createRecordingContext());
}

// The result refers into the context's recording, which must hold at least one command.
const DrawCommand& last(NVGcontext* ctx) {
    return standin::recordedCommands(ctx).back();
}

// Transforms use NanoVG's order of six floats: x' = a*x + c*y + e and y' = b*x + d*y + f, so the
// last two are the translation. `actual` must hold at least as many floats as are expected.
void expectXform(const float* actual, std::initializer_list<float> expected) {
    int i = 0;
    for (float e : expected) {
        EXPECT_NEAR(actual[i], e, 1e-5f) << "xform[" << i << "]";
        ++i;
    }
}

/** A context with the test font selected at size. */
Context textContext(float size, int align) {
    Context ctx = newContext();
    int font = nvgCreateFont(ctx.get(), "vera", fontFile);
    EXPECT_GE(font, 0) << fontFile;
    nvgFontFaceId(ctx.get(), font);
    nvgFontSize(ctx.get(), size);
    nvgTextAlign(ctx.get(), align);
    return ctx;
}

// nvgTextBounds returns the horizontal advance. A null end means the whole string, and a null
// bounds pointer skips the box. The result follows the context's current size, spacing and scale.
float textWidth(NVGcontext* ctx, const char* text) {
    return nvgTextBounds(ctx, 0.f, 0.f, text, nullptr, nullptr);
}

} // namespace

TEST(DrawingRecorder, RecordsEveryCallInOrderWithItsArguments) {
    Context ctx = newContext();
    NVGcontext* vg = ctx.get();
    nvgBeginPath(vg);
    nvgMoveTo(vg, 20.f, 20.f);
    nvgArc(vg, 20.f, 20.f, 10.f, 2.0943952f, 7.3408551f, NVG_CW);
    nvgLineTo(vg, 20.f, 20.f);
    nvgFillColor(vg, nvgRGBA(255, 0, 0, 128));
    nvgFill(vg);
    nvgRoundedRect(vg, 1.f, 2.f, 3.f, 4.f, 5.f);
    nvgStrokeWidth(vg, 2.5f);
    nvgStroke(vg);

    const auto& commands = standin::recordedCommands(vg);
    const char* names[] = {"beginPath", "moveTo",      "arc",         "lineTo", "fillColor",
                           "fill",      "roundedRect", "strokeWidth", "stroke"};
    // Equal counts are required before indexing, since the loop and the fixed indices below rely
    // on them.
    ASSERT_EQ(commands.size(), sizeof names / sizeof names[0]) << standin::dumpRecording(vg);
    for (std::size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(commands[i].name, names[i]) << "command " << i;
    // The direction is stored as a float like the other arguments: NVG_CW is 2.
    EXPECT_EQ(commands[2].args,
              (std::vector<float>{20.f, 20.f, 10.f, 2.0943952f, 7.3408551f, 2.f}));
    EXPECT_EQ(commands[6].args, (std::vector<float>{1.f, 2.f, 3.f, 4.f, 5.f}));
    EXPECT_FLOAT_EQ(commands[4].colour.a, 128.f / 255.f);
    // State is captured with each command, so the fill at index 5 already shows the colour set at
    // index 4.
    EXPECT_FLOAT_EQ(commands[5].state.fill.innerColor.r, 1.f) << "fill uses the colour set";
    EXPECT_FLOAT_EQ(commands[8].state.strokeWidth, 2.5f);
    EXPECT_NE(standin::dumpRecording(vg).find("arc 20 20 10"), std::string::npos)
        << standin::dumpRecording(vg);

    standin::clearRecording(vg);
    EXPECT_TRUE(standin::recordedCommands(vg).empty());
}

// A fill on an untouched context exposes the initial state through its snapshot.
TEST(DrawingRecorder, StartsWithNanoVgDefaults) {
    Context ctx = newContext();
    nvgFill(ctx.get());
    const standin::DrawState& s = last(ctx.get()).state;
    // Components run from 0 to 1, so a sum of 3 means that all three are full.
    EXPECT_EQ(s.fill.innerColor.r + s.fill.innerColor.g + s.fill.innerColor.b, 3.f) << "white";
    EXPECT_EQ(s.stroke.innerColor.r + s.stroke.innerColor.g + s.stroke.innerColor.b, 0.f);
    EXPECT_EQ(s.stroke.innerColor.a, 1.f);
    EXPECT_EQ(s.strokeWidth, 1.f);
    EXPECT_EQ(s.fontSize, 16.f);
    EXPECT_EQ(s.textAlign, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
    EXPECT_EQ(s.compositeOperation, NVG_SOURCE_OVER);
    EXPECT_EQ(s.font, -1);
    // A negative extent marks scissoring as off, as in NanoVG itself.
    EXPECT_LT(s.scissorExtent[0], 0.f) << "no scissor";
    expectXform(s.xform, {1, 0, 0, 1, 0, 0});
}

TEST(DrawingRecorder, SaveAndRestoreBracketTransformsPaintsAndScissor) {
    Context ctx = newContext();
    NVGcontext* vg = ctx.get();
    nvgTranslate(vg, 10.f, 20.f);
    nvgSave(vg);
    nvgScale(vg, 2.f, 2.f);
    nvgTranslate(vg, 5.f, 5.f);
    nvgFillColor(vg, nvgRGB(255, 0, 0));
    nvgScissor(vg, 0.f, 0.f, 10.f, 10.f);
    nvgIntersectScissor(vg, 5.f, 5.f, 10.f, 10.f);
    float xform[6];
    nvgCurrentTransform(vg, xform);
    // The newest transform applies to points first, so the second translation is scaled: 10 + 2 *
    // 5 = 20 and 20 + 2 * 5 = 30.
    expectXform(xform, {2, 0, 0, 2, 20, 30});
    const standin::DrawState& inside = last(vg).state;
    // Extents are half sizes. The rectangles 0 to 10 and 5 to 15 overlap from 5 to 10, which gives
    // 2.5.
    EXPECT_FLOAT_EQ(inside.scissorExtent[0], 2.5f) << "the overlap is 5 units wide";
    EXPECT_FLOAT_EQ(inside.scissorExtent[1], 2.5f);
    // The scissor's transform places its centre. The overlap's centre, 7.5, lands at 20 + 2 * 7.5
    // = 35 and 30 + 2 * 7.5 = 45.
    expectXform(inside.scissorXform, {2, 0, 0, 2, 35, 45});

    nvgRestore(vg);
    const standin::DrawState& outside = last(vg).state;
    expectXform(outside.xform, {1, 0, 0, 1, 10, 20});
    EXPECT_EQ(outside.fill.innerColor.g, 1.f) << "white again";
    EXPECT_LT(outside.scissorExtent[0], 0.f);
    // There is no matching save for this restore, so it leaves the state alone and the first
    // translation survives.
    nvgRestore(vg);
    expectXform(last(vg).state.xform, {1, 0, 0, 1, 10, 20});
}

TEST(DrawingRecorder, GradientsAreNanoVgPaintsPlacedByTheFillCall) {
    Context ctx = newContext();
    NVGcontext* vg = ctx.get();
    NVGpaint radial =
        nvgRadialGradient(vg, 5.f, 6.f, 10.f, 40.f, nvgRGB(255, 255, 255), nvgRGB(0, 0, 0));
    EXPECT_EQ(last(vg).name, "radialGradient");
    expectXform(radial.xform, {1, 0, 0, 1, 5, 6});
    // NanoVG stores the radii 10 and 40 as their mean, 25, and their difference, 30, which becomes
    // the feather.
    EXPECT_FLOAT_EQ(radial.radius, 25.f);
    EXPECT_FLOAT_EQ(radial.extent[0], 25.f);
    EXPECT_FLOAT_EQ(radial.feather, 30.f);
    EXPECT_FLOAT_EQ(radial.innerColor.r, 1.f);
    EXPECT_FLOAT_EQ(radial.outerColor.r, 0.f);

    nvgTranslate(vg, 100.f, 0.f);
    nvgFillPaint(vg, radial);
    // Setting the paint combines its transform with the current one, so the centre moves to 5 +
    // 100 = 105. The command's own paint below stays as it was passed in.
    expectXform(last(vg).state.fill.xform, {1, 0, 0, 1, 105, 6});
    expectXform(last(vg).paint.xform, {1, 0, 0, 1, 5, 6});

    NVGpaint linear =
        nvgLinearGradient(vg, 0.f, 0.f, 0.f, 10.f, nvgRGB(0, 0, 0), nvgRGB(255, 255, 255));
    // For a linear gradient the feather is the distance between the two end points.
    EXPECT_FLOAT_EQ(linear.feather, 10.f);
    EXPECT_EQ(last(vg).name, "linearGradient");
}

TEST(DrawingText, FontsAreProcessWideAndMissingFilesGiveMinusOne) {
    Context loader = newContext();
    int font = nvgCreateFont(loader.get(), "shared", fontFile);
    ASSERT_GE(font, 0);
    EXPECT_EQ(nvgCreateFont(loader.get(), "shared", fontFile), font) << "same file, same id";
    EXPECT_EQ(nvgCreateFont(loader.get(), "missing", "/nonexistent/font.ttf"), -1);
    // A failed load is recorded as well, with the requested path as its text.
    EXPECT_EQ(last(loader.get()).text, "/nonexistent/font.ttf");

    // This context loads no font itself; it finds the one the other context loaded by name.
    Context drawer = newContext();
    EXPECT_EQ(nvgFindFont(drawer.get(), "shared"), font);
    nvgFontFaceId(drawer.get(), font);
    nvgText(drawer.get(), 0.f, 0.f, "A", nullptr);
    EXPECT_EQ(last(drawer.get()).rows.size(), 1u) << "an id from another context draws";
}

TEST(DrawingText, SizeIsAscenderToDescenderAndSpacingGoesBetweenGlyphs) {
    Context ctx = textContext(20.f, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
    NVGcontext* vg = ctx.get();
    float ascender = 0.f, descender = 0.f, lineHeight = 0.f;
    nvgTextMetrics(vg, &ascender, &descender, &lineHeight);
    // The descender is negative, so subtracting it adds the part below the baseline.
    EXPECT_NEAR(ascender - descender, 20.f, 1e-4f);
    EXPECT_GT(ascender, 0.f);
    EXPECT_LT(descender, 0.f);
    EXPECT_NEAR(lineHeight, 20.f, 1e-4f) << "Vera has no line gap";

    float plain = textWidth(vg, "ABC");
    float single = textWidth(vg, "A");
    EXPECT_EQ(plain, std::round(plain)) << "advances are whole pixels";
    // Each gap gets the spacing plus a half, truncated toward zero (kerning would join it).
    const struct {
        float spacing;
        float perGap;
    } spacings[] = {{3.f, 3.f}, {0.4f, 0.f}, {0.5f, 1.f}, {-2.f, -1.f}, {-2.6f, -2.f}};
    // Traced through that rule: 0.4 becomes 0.9 and then 0, 0.5 becomes 1, -2 becomes -1.5 and
    // then -1, and -2.6 becomes -2.1 and then -2.
    for (const auto& s : spacings) {
        nvgTextLetterSpacing(vg, s.spacing);
        EXPECT_NEAR(textWidth(vg, "ABC"), plain + 2.f * s.perGap, 1e-4f)
            << "two gaps between three glyphs, spacing " << s.spacing;
        EXPECT_FLOAT_EQ(textWidth(vg, "A"), single) << "no spacing after the last glyph";
    }
    nvgTextLetterSpacing(vg, 3.f);

    float end = nvgText(vg, 7.f, 9.f, "ABC", nullptr);
    const DrawCommand& text = last(vg);
    ASSERT_EQ(text.rows.size(), 1u);
    // The extra 6 is two gaps of 3 between the three letters.
    EXPECT_NEAR(end, 7.f + plain + 6.f, 1e-4f) << "nvgText returns the pen after the text";
    EXPECT_FLOAT_EQ(text.rows[0].x, 7.f);
    EXPECT_FLOAT_EQ(text.rows[0].y, 9.f) << "baseline alignment keeps y";

    nvgTextAlign(vg, NVG_ALIGN_RIGHT | NVG_ALIGN_TOP);
    nvgText(vg, 100.f, 0.f, "ABC", nullptr);
    // Right alignment ends the text at x, so the row starts one text width to its left.
    EXPECT_NEAR(last(vg).rows[0].x, 100.f - text.rows[0].width, 1e-4f);
    EXPECT_NEAR(last(vg).rows[0].y, ascender, 1e-4f) << "top alignment puts y on the ascender";
}

TEST(DrawingText, TextBoxBreaksGreedilyAndAlignsEachRow) {
    const float size = 12.f;
    // Widths are measured first, so the cases below can place their limits between real word
    // widths instead of relying on numbers from the font.
    Context probe = textContext(size, NVG_ALIGN_LEFT);
    float hello = textWidth(probe.get(), "Hello");
    float helloWorld = textWidth(probe.get(), "Hello world");
    float he = textWidth(probe.get(), "He");

    struct Case {
        const char* name;
        const char* text;
        float width;
        int align;
        std::vector<std::string> rows;
    };
    // The midpoint of the two measured widths holds "Hello" but not "Hello world", which forces a
    // break at the space. Half a unit more than "He" leaves no room for the next letter.
    const Case cases[] = {
        {"fits on one row",
         "Hello world",
         helloWorld + 1.f,
         NVG_ALIGN_CENTER | NVG_ALIGN_TOP,
         {"Hello world"}},
        {"breaks at the space",
         "Hello world",
         (hello + helloWorld) * 0.5f,
         NVG_ALIGN_CENTER | NVG_ALIGN_TOP,
         {"Hello", "world"}},
        {"spaces around a break are dropped",
         "  Hello   world  ",
         (hello + helloWorld) * 0.5f,
         NVG_ALIGN_RIGHT | NVG_ALIGN_TOP,
         {"Hello", "world"}},
        {"newlines force a break", "Hi\n\nyou", 500.f, NVG_ALIGN_LEFT, {"Hi", "", "you"}},
        {"a long word breaks between characters",
         "Hello",
         he + 0.5f,
         NVG_ALIGN_CENTER | NVG_ALIGN_TOP,
         {"He", "llo"}},
        {"a row holds at least one character", "ab", 0.f, NVG_ALIGN_LEFT, {"a", "b"}},
        {"no horizontal alignment draws nothing", "Hello world", 500.f, NVG_ALIGN_TOP, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context ctx = textContext(size, c.align);
        NVGcontext* vg = ctx.get();
        const float x = 10.f, y = 3.f;
        // Eight rows are more than any case needs, so the array's size never cuts the breaking
        // short.
        NVGtextRow broken[8];
        int count = nvgTextBreakLines(vg, c.text, nullptr, c.width, broken, 8);
        nvgTextBox(vg, x, y, c.width, c.text, nullptr);
        const std::vector<TextRow> rows = last(vg).rows;
        ASSERT_EQ(rows.size(), c.rows.size()) << standin::dumpRecording(vg);
        // The count is compared only when something was drawn, because the case without horizontal
        // alignment expects no rows from the text box.
        if (!rows.empty()) {
            ASSERT_EQ(std::size_t(count), rows.size()) << "the same breaking as the text box";
        }
        float ascender = 0.f;
        nvgTextMetrics(vg, &ascender, nullptr, nullptr);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            EXPECT_EQ(rows[i].text, c.rows[i]);
            // A broken row is a pair of pointers into the original text, equal to each other for
            // the empty row between two newlines.
            EXPECT_EQ(std::string(broken[i].start, broken[i].end), rows[i].text);
            EXPECT_NEAR(rows[i].width, textWidth(vg, c.rows[i].c_str()), 1e-4f);
            // A row of one character may be wider than the box, as in the case with a width of 0.
            if (c.rows[i].size() > 1) {
                EXPECT_LE(rows[i].width, c.width);
            }
            // Rows are aligned by the width the breaking measured, as NanoVG aligns them.
            float measured = broken[i].width;
            // Left starts at x, centre adds half of the space left over, and right adds all of it.
            float expectedX = (c.align & NVG_ALIGN_LEFT)     ? x
                              : (c.align & NVG_ALIGN_CENTER) ? x + (c.width - measured) / 2
                                                             : x + c.width - measured;
            EXPECT_NEAR(rows[i].x, expectedX, 1e-4f);
            // Without a vertical flag the baseline sits at y; top alignment moves it down by the
            // ascender.
            float top = (c.align & NVG_ALIGN_TOP) ? ascender : 0.f;
            // Each row is one font size lower than the last, since this font's line height equals
            // its size.
            EXPECT_NEAR(rows[i].y, y + top + size * i, 1e-4f);
        }
    }
    // NanoVG measures a row broken inside a word with the glyph that no longer fit.
    Context ctx = textContext(size, NVG_ALIGN_LEFT);
    NVGtextRow broken[2];
    ASSERT_EQ(nvgTextBreakLines(ctx.get(), "Hello", nullptr, he + 0.5f, broken, 2), 2);
    // "He" fits, but the measured width also counts the "l" that caused the break.
    EXPECT_FLOAT_EQ(broken[0].width, textWidth(ctx.get(), "Hel"));
}

TEST(DrawingText, LaysOutInPixelsOfTheTransformsScale) {
    // At twice the scale a spacing of -2 is -4 pixels, -3 once rounded: -1.5 units per gap.
    Context ctx = textContext(13.f, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
    NVGcontext* vg = ctx.get();
    float plain = textWidth(vg, "HHH");
    nvgTextLetterSpacing(vg, -2.f);
    // At scale 1 a spacing of -2 becomes -1 per gap, and "HHH" has two gaps.
    EXPECT_FLOAT_EQ(textWidth(vg, "HHH"), plain - 2.f);
    nvgScale(vg, 2.f, 2.f);
    nvgTextLetterSpacing(vg, 0.f);
    float plainAtTwo = textWidth(vg, "HHH");
    // Advances are rounded in pixels, so at twice the scale a width may be a multiple of half a
    // unit.
    EXPECT_EQ(plainAtTwo * 2.f, std::round(plainAtTwo * 2.f)) << "whole pixels at twice the scale";
    nvgTextLetterSpacing(vg, -2.f);
    // Two gaps of -1.5 units each.
    EXPECT_FLOAT_EQ(textWidth(vg, "HHH"), plainAtTwo - 3.f);
}

TEST(DrawingText, TextBoxBreaksWhereRackBreaksTheFixtureLabel) {
    // Rack v1.1.6 draws this label of panel-every-control.csd on two rows; squeezing each gap by
    // the whole letter spacing would fit "to" on the first.
    Context ctx = textContext(12.6f, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
    NVGcontext* vg = ctx.get();
    // With the rounding this squeezes each gap by 1, not 2. The 21 gaps of "a label long enough
    // to" would otherwise make it 21 units narrower.
    nvgTextLetterSpacing(vg, -2.f);
    nvgTextBox(vg, 0.f, 3.f, 110.f, "a label long enough to wrap", nullptr);
    const std::vector<TextRow>& rows = last(vg).rows;
    ASSERT_EQ(rows.size(), 2u) << standin::dumpRecording(vg);
    EXPECT_EQ(rows[0].text, "a label long enough");
    EXPECT_EQ(rows[1].text, "to wrap");
}

// Goes through the text box, nvgText and line breaking with each unusable setting, and expects no
// rows from any of them.
TEST(DrawingText, WithoutAUsableFontNothingIsLaidOut) {
    Context loader = newContext();
    const int font = nvgCreateFont(loader.get(), "vera", fontFile);
    struct Case {
        const char* name;
        int font;
        float size;
    };
    const Case cases[] = {{"no font selected", -1, 12.f},
                          {"an unknown id", 9999, 12.f},
                          {"a size that is not a number", font, NAN},
                          {"a size of zero", font, 0.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case draws in a new context but may use the loader's font id, since fonts are
        // shared across the process.
        Context ctx = newContext();
        NVGcontext* vg = ctx.get();
        nvgFontFaceId(vg, c.font);
        nvgFontSize(vg, c.size);
        nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
        nvgTextBox(vg, 0.f, 0.f, 50.f, "Some text", nullptr);
        EXPECT_TRUE(last(vg).rows.empty()) << standin::dumpRecording(vg);
        // With nothing laid out the pen does not advance, so nvgText returns the x it was given.
        EXPECT_EQ(nvgText(vg, 4.f, 5.f, "Some text", nullptr), 4.f);
        EXPECT_TRUE(last(vg).rows.empty());
        NVGtextRow rows[2];
        EXPECT_EQ(nvgTextBreakLines(vg, "Some text", nullptr, 50.f, rows, 2), 0);
    }
}
