/*
 * Draws with ordinary NanoVG calls into a recording context, turns the recorded commands into an
 * in-memory image and checks its pixels. A Canvas carries each drawing: tests draw through vg(),
 * then call render(), whose scale sets the pixels per drawing unit, so probe points are given in
 * image pixels. Simple shapes are probed at single points, while the title and knob drawings are
 * compared pixel by pixel with PNG fixtures under a limit on differing pixels. The last tests
 * cover unusable numbers, refused image sizes and a PNG round trip through a file in the build
 * directory.
 */
#include <standin/RasterRenderer.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

using standin::RasterImage;

namespace {

// The directory macro has to be a string literal, because the path is joined to it at compile
// time.
const char* const fontFile = VELLORA_SOURCE_DIR "/res/Vera-Bold.ttf";

// Lets unique_ptr release the context through the function that pairs with
// createRecordingContext().
struct ContextDeleter {
    void operator()(NVGcontext* ctx) const { standin::deleteRecordingContext(ctx); }
};

/** Records a drawing, then renders it. */
class Canvas {
public:
    Canvas() : ctx(standin::createRecordingContext()) {}
    NVGcontext* vg() { return ctx.get(); }
    // Renders onto opaque black, which is what isBackground() looks for. Width and height are in
    // drawing units: 40 x 40 at scale 2 gives an image of 80 x 80 pixels.
    RasterImage render(int width, int height, float scale = 1.f) {
        return standin::renderRecording(standin::recordedCommands(ctx.get()), width, height, scale,
                                        nvgRGB(0, 0, 0));
    }
    std::string dump() { return standin::dumpRecording(ctx.get()); }

private:
    // Owns the context, so pointers from vg() are valid only as long as the Canvas lives.
    std::unique_ptr<NVGcontext, ContextDeleter> ctx;
};

// x and y are image pixels, after scaling. The default tolerance of 0.02 is about 5 steps of 255,
// enough for rounding in blends. The checks are EXPECTs, so one wrong channel still lets the
// others report.
void expectColour(const RasterImage& image, int x, int y, float r, float g, float b,
                  const char* what, float tolerance = 0.02f) {
    NVGcolor c = image.pixel(x, y);
    EXPECT_NEAR(c.r, r, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(c.g, g, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(c.b, b, tolerance) << what << " at " << x << "," << y;
}

// Sums the three colour channels and ignores alpha. The limit is low enough that even the faintest
// stroke tested here, shade 0.04 or a sum of 0.12, does not pass for background.
bool isBackground(const RasterImage& image, int x, int y) {
    NVGcolor c = image.pixel(x, y);
    return c.r + c.g + c.b < 0.01f;
}

// Starts a new path, dropping any path still open, and leaves the colour set as the context's
// fill. The transform, scissor, global alpha and composite operation in force all apply, which
// several tests rely on.
void fillRect(NVGcontext* vg, float x, float y, float w, float h, NVGcolor colour) {
    nvgBeginPath(vg);
    nvgRect(vg, x, y, w, h);
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

/** Pixels of two equally sized images whose channels differ by more than threshold of 255. */
int differingPixels(const RasterImage& a, const RasterImage& b, int threshold) {
    // Loops over the size of a, so b must be at least as large.
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            NVGcolor p = a.pixel(x, y), q = b.pixel(x, y);
            // Alpha is left out of the comparison.
            for (int c = 0; c < 3; ++c) {
                if (std::fabs(p.rgba[c] - q.rgba[c]) * 255.f > float(threshold)) {
                    ++differing;
                    // Counts a pixel once however many channels are off: a difference of 60 in red
                    // and 50 in green at threshold 48 adds 1.
                    break;
                }
            }
        }
    }
    return differing;
}

} // namespace

TEST(RasterRenderer, FillsARectAtTheScaleAndTransformGiven) {
    Canvas canvas;
    nvgSave(canvas.vg());
    nvgTranslate(canvas.vg(), 10.f, 5.f);
    fillRect(canvas.vg(), 0.f, 0.f, 20.f, 10.f, nvgRGB(255, 0, 0));
    // Undoes the translation, so that the blue rect lands at 0 to 10 units across, pixels 0 to 20,
    // where the last check probes it.
    nvgRestore(canvas.vg());
    fillRect(canvas.vg(), 0.f, 30.f, 10.f, 10.f, nvgRGBA(0, 0, 255, 128));

    RasterImage image = canvas.render(40, 40, 2.f);
    ASSERT_EQ(image.width, 80);
    ASSERT_EQ(image.height, 80);
    // The red rect spans 10 to 30 units across and 5 to 15 down, which at scale 2 is pixels 20 to
    // 60 and 10 to 30; the probe is its centre.
    expectColour(image, 40, 20, 1, 0, 0, "inside the translated rect");
    EXPECT_NEAR(image.pixel(40, 20).a, 1.f, 1e-6f);
    EXPECT_TRUE(isBackground(image, 15, 20)) << "left of it";
    EXPECT_TRUE(isBackground(image, 70, 20)) << "right of it: 30 units = 60 px";
    EXPECT_TRUE(isBackground(image, 40, 35)) << "below it";
    expectColour(image, 10, 70, 0, 0, 128.f / 255.f, "half-transparent blue over black");
}

TEST(RasterRenderer, ArcsSweepAsNanoVgDoes) {
    struct Case {
        const char* name;
        int dir;
        bool lowerRightFilled;
        bool upperRightFilled;
    };
    // From 0 to a quarter turn: clockwise (y down) covers the lower right quadrant only,
    // counter-clockwise the other three.
    const Case cases[] = {{"clockwise", NVG_CW, true, false},
                          {"counter-clockwise", NVG_CCW, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        NVGcontext* vg = canvas.vg();
        nvgBeginPath(vg);
        // Starting at the centre makes the arc a pie slice: nvgArc joins its first point to the
        // current one with a line. Without it the fill would cover only the segment between arc
        // and chord.
        nvgMoveTo(vg, 50.f, 50.f);
        nvgArc(vg, 50.f, 50.f, 40.f, 0.f, float(M_PI / 2), c.dir);
        nvgClosePath(vg);
        nvgFillColor(vg, nvgRGB(0, 255, 0));
        nvgFill(vg);
        RasterImage image = canvas.render(100, 100);
        EXPECT_EQ(!isBackground(image, 70, 70), c.lowerRightFilled) << canvas.dump();
        EXPECT_EQ(!isBackground(image, 70, 30), c.upperRightFilled);
        // The upper left quadrant belongs to the three-quarter sweep, so it is filled exactly when
        // the lower right one is not.
        EXPECT_EQ(!isBackground(image, 30, 30), !c.lowerRightFilled) << "upper left";
        EXPECT_TRUE(isBackground(image, 95, 95)) << "outside the circle";
    }
}

TEST(RasterRenderer, SubpathsAreSolidWhicheverWayTheyRunUnlessMarkedHoles) {
    Canvas canvas;
    NVGcontext* vg = canvas.vg();
    // The circle runs counter-clockwise on screen, the full arc inside it clockwise.
    nvgBeginPath(vg);
    nvgCircle(vg, 20.f, 20.f, 15.f);
    // Moves to the arc's own starting point, 5 to the right of the centre, so that the arc becomes
    // a separate subpath instead of being joined to the outer circle.
    nvgMoveTo(vg, 25.f, 20.f);
    nvgArc(vg, 20.f, 20.f, 5.f, 0.f, float(2 * M_PI), NVG_CW);
    nvgFillColor(vg, nvgRGB(255, 255, 255));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgCircle(vg, 60.f, 20.f, 15.f);
    nvgCircle(vg, 60.f, 20.f, 5.f);
    // Winding applies to the latest subpath, so this must follow the inner circle and come before
    // the fill. The white fill colour is still set from the first shape.
    nvgPathWinding(vg, NVG_HOLE);
    nvgFill(vg);
    RasterImage image = canvas.render(80, 40);
    expectColour(image, 20, 20, 1, 1, 1, "an inner circle drawn the other way is still solid");
    expectColour(image, 20, 8, 1, 1, 1, "the outer ring");
    EXPECT_TRUE(isBackground(image, 60, 20)) << "a hole\n" << canvas.dump();
    expectColour(image, 60, 8, 1, 1, 1, "the ring around the hole");
}

TEST(RasterRenderer, StrokesThinnerThanAPixelAreOnePixelWideAndFaded) {
    // NanoVG fades a stroke thinner than a pixel by its width squared instead of narrowing it.
    const struct {
        float width;
        float scale;
        float shade;
    } cases[] = {{1.f, 1.f, 1.f}, {0.5f, 1.f, 0.25f}, {0.2f, 1.f, 0.04f}, {0.25f, 2.f, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " at scale " + std::to_string(c.scale));
        Canvas canvas;
        NVGcontext* vg = canvas.vg();
        nvgBeginPath(vg);
        // Puts the line on the centre of a pixel row at either scale: 10.5 px at scale 1, and
        // 10.25 units or 20.5 px at scale 2. A stroke one pixel wide then covers that row alone,
        // and the rows next to it must stay black.
        nvgMoveTo(vg, 0.f, 10.f + 0.5f / c.scale);
        nvgLineTo(vg, 20.f, 10.f + 0.5f / c.scale);
        nvgStrokeWidth(vg, c.width);
        nvgStrokeColor(vg, nvgRGB(255, 255, 255));
        nvgStroke(vg);
        RasterImage image = canvas.render(20, 20, c.scale);
        int row = int(10 * c.scale);
        // The fade depends on the width in pixels, not units: 0.25 units at scale 2 is 0.5 px, and
        // 0.5 squared gives the same 0.25 as a width of 0.5 at scale 1.
        expectColour(image, 5, row, c.shade, c.shade, c.shade, "the stroke's row");
        EXPECT_TRUE(isBackground(image, 5, row - 1));
        EXPECT_TRUE(isBackground(image, 5, row + 1));
    }
}

TEST(RasterRenderer, LighterAddsColours) {
    Canvas canvas;
    NVGcontext* vg = canvas.vg();
    fillRect(vg, 0.f, 0.f, 20.f, 10.f, nvgRGB(255, 0, 0));
    // Set between the two rects, which overlap from x = 10 to 20. With the default operation the
    // opaque green would replace the red there.
    nvgGlobalCompositeOperation(vg, NVG_LIGHTER);
    fillRect(vg, 10.f, 0.f, 20.f, 10.f, nvgRGB(0, 255, 0));
    RasterImage image = canvas.render(30, 10);
    expectColour(image, 5, 5, 1, 0, 0, "red alone");
    expectColour(image, 15, 5, 1, 1, 0, "red plus green");
    expectColour(image, 25, 5, 0, 1, 0, "green alone");
}

TEST(RasterRenderer, RadialGradientGoesFromInnerAtInnerRadiusToOuterAtOuterRadius) {
    Canvas canvas;
    NVGcontext* vg = canvas.vg();
    // The gradient has to move with the transform just as the rect does: its centre at 40 lands on
    // pixel 50, and the rect from -10 covers the image from its left edge.
    nvgTranslate(vg, 10.f, 0.f);
    nvgBeginPath(vg);
    nvgRect(vg, -10.f, 0.f, 100.f, 100.f);
    nvgFillPaint(vg, nvgRadialGradient(vg, 40.f, 50.f, 10.f, 40.f, nvgRGB(255, 255, 255),
                                       nvgRGB(0, 0, 255)));
    nvgFill(vg);
    RasterImage image = canvas.render(100, 100);
    expectColour(image, 50, 50, 1, 1, 1, "centre");
    expectColour(image, 50 + 8, 50, 1, 1, 1, "inside the inner radius");
    // Radius 25 is midway between 10 and 40. Red and green fall by 1/30, about 0.033, per pixel
    // here, more than the default tolerance, so a wider one absorbs the offset of the pixel's
    // centre.
    expectColour(image, 50 + 25, 50, 0.5f, 0.5f, 1, "half way", 0.05f);
    expectColour(image, 50, 50 - 45, 0, 0, 1, "beyond the outer radius");
}

TEST(RasterRenderer, ScissorAndGlobalAlphaLimitWhatShows) {
    Canvas canvas;
    NVGcontext* vg = canvas.vg();
    nvgTranslate(vg, 10.f, 10.f);
    // The scissor is translated too and covers 10 to 30 in both directions, while the white rect
    // would fill the whole image. The probes at x = 5 and x = 35 lie on either side of it.
    nvgScissor(vg, 0.f, 0.f, 20.f, 20.f);
    nvgGlobalAlpha(vg, 0.5f);
    fillRect(vg, -10.f, -10.f, 100.f, 100.f, nvgRGB(255, 255, 255));
    RasterImage image = canvas.render(50, 50);
    expectColour(image, 20, 20, 0.5f, 0.5f, 0.5f, "inside the scissor, half alpha");
    EXPECT_TRUE(isBackground(image, 5, 20));
    EXPECT_TRUE(isBackground(image, 35, 20));
}

TEST(RasterRenderer, TextAppearsInsideItsBoxOnly) {
    Canvas canvas;
    NVGcontext* vg = canvas.vg();
    int font = nvgCreateFont(vg, "vera", fontFile);
    ASSERT_GE(font, 0);
    nvgFontFaceId(vg, font);
    nvgFontSize(vg, 14.f);
    nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
    nvgFillColor(vg, nvgRGB(255, 255, 255));
    nvgTextBox(vg, 20.f, 20.f, 60.f, "Hello", nullptr);
    // The text box was the last call, so its command is at the back. A single row is required
    // because the pixel check below uses the box of row 0 only.
    ASSERT_EQ(standin::recordedCommands(vg).back().rows.size(), 1u) << canvas.dump();
    const standin::TextRow& row = standin::recordedCommands(vg).back().rows[0];

    RasterImage image = canvas.render(100, 60, 2.f);
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Row positions are in drawing units and are doubled to match the render scale. One
            // unit of margin is allowed at each side and above; the lower limit is 35 units, 15
            // below the top of the text.
            bool inBox = x >= (row.x - 1) * 2 && x <= (row.x + row.width + 1) * 2 && y >= 19 * 2 &&
                         y <= (20 + 15) * 2;
            if (!isBackground(image, x, y))
                ++(inBox ? inside : outside);
        }
    }
    EXPECT_GT(inside, 100) << "glyph pixels of the row";
    EXPECT_EQ(outside, 0) << "nothing outside the row's box";
}

TEST(RasterRenderer, TextMatchesRacksOwnDrawingOfTheDemoTitle) {
    // The Demo's two title labels as Rack v1.1.6 drew them at 100% zoom: 12.6 px text with a
    // letter spacing of -2, centred in 128-unit boxes on the panel's colour.
    std::string error;
    RasterImage rack = standin::readPng(VELLORA_FIXTURES_DIR "/rack-demo-title.png", &error);
    // An image that could not be read has width 0, so this also stops the test on a missing
    // fixture and prints the reason.
    ASSERT_EQ(rack.width, 128) << error;
    Canvas canvas;
    NVGcontext* vg = canvas.vg();
    int font = nvgCreateFont(vg, "vera", fontFile);
    fillRect(vg, 0.f, 0.f, 128.f, 32.f, nvgRGB(36, 41, 48));
    const struct {
        float y;
        const char* text;
        NVGcolor colour;
    } labels[] = {{0.f, "DEMO VOICE", nvgRGB(255, 255, 255)},
                  {16.f, "1 V/OCT SYNTH", nvgRGB(150, 160, 172)}};
    for (const auto& label : labels) {
        nvgSave(vg);
        nvgTranslate(vg, 0.f, label.y);
        nvgFontFaceId(vg, font);
        nvgFontSize(vg, 12.6f);
        nvgTextLetterSpacing(vg, -2.f);
        nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
        nvgFillColor(vg, label.colour);
        nvgTextBox(vg, 0.f, 3.f, 128.f, label.text, nullptr);
        nvgRestore(vg);
    }
    RasterImage ours = canvas.render(128, 32);
    // At most 40 of the 4096 pixels may be off.
    EXPECT_LE(differingPixels(ours, rack, 48), 128 * 32 / 100) << "by more than 48 of 255";
}

TEST(RasterRenderer, ArcsStrokesAndCirclesMatchRacksOwnDrawingOfAKnob) {
    // The Demo's CUTOFF knob (46 x 66, at 0.55) as Rack v1.1.6 drew it at 100% zoom, on its
    // group box: the box's title rule along the top row, its outline along the bottom one.
    std::string error;
    RasterImage rack = standin::readPng(VELLORA_FIXTURES_DIR "/rack-demo-knob.png", &error);
    ASSERT_EQ(rack.width, 46) << error;
    Canvas canvas;
    NVGcontext* vg = canvas.vg();
    // Runs from -10 to 60, past both edges of the 46-unit image, so the line's ends never show. At
    // y = 0 or 66 a line of the default width 1 has only half its thickness inside the image.
    auto rule = [&](float y, NVGcolor colour) {
        nvgBeginPath(vg);
        nvgMoveTo(vg, -10.f, y);
        nvgLineTo(vg, 60.f, y);
        nvgStrokeColor(vg, colour);
        nvgStroke(vg);
    };
    fillRect(vg, 0.f, 0.f, 46.f, 66.f, nvgRGB(36, 41, 48));
    rule(66.f, nvgRGB(96, 106, 118));
    // Darkens the face and the bottom rule already drawn; the top rule comes after it and is not
    // darkened. Swapping these steps changes the edge rows.
    fillRect(vg, 0.f, 0.f, 46.f, 66.f, nvgRGBA(0, 0, 0, 46));
    rule(0.f, nvgRGBA(0, 0, 0, 46));
    const float cx = 23.f, cy = 24.f, r = 23.f;
    const float start = 2.0943952f, end = 7.3408551f;
    // The value 0.55 as an angle along the sweep: 2.0944 + 0.55 * 5.2465 is about 4.98 radians, a
    // little past straight up.
    const float angle = float(2.094395160675049 + 0.55 * 5.246459877490997);
    // Builds the pie path from the start angle to the given one and leaves painting to the caller,
    // so the same shape can be filled or stroked.
    auto dial = [&](float to) {
        nvgBeginPath(vg);
        nvgMoveTo(vg, cx, cy);
        nvgArc(vg, cx, cy, r, start, to, NVG_CW);
        nvgLineTo(vg, cx, cy);
    };
    dial(end);
    nvgFillColor(vg, nvgRGB(0, 0, 0));
    nvgFill(vg);
    // Painted over the full black pie, so black remains only from the value's angle to the end of
    // the sweep.
    dial(angle);
    nvgFillColor(vg, nvgRGB(255, 140, 26));
    nvgFill(vg);
    dial(end);
    nvgStrokeColor(vg, nvgRGB(20, 22, 26));
    nvgStroke(vg);
    nvgBeginPath(vg);
    nvgCircle(vg, cx, cy, 0.6f * r);
    nvgFillColor(vg, nvgRGB(20, 22, 26));
    nvgFill(vg);
    nvgBeginPath(vg);
    // One unit smaller than the dark circle beneath it, which leaves a dark rim around the cap.
    nvgCircle(vg, cx, cy, 0.6f * r - 1.f);
    nvgFillColor(vg, nvgRGB(200, 204, 210));
    nvgFill(vg);
    nvgFontFaceId(vg, nvgCreateFont(vg, "vera", fontFile));
    nvgFontSize(vg, 12.f);
    nvgTextLetterSpacing(vg, -2.f);
    nvgFillColor(vg, nvgRGB(230, 232, 235));
    nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
    nvgTextBox(vg, 0.f, 46.f, 46.f, "CUTOFF", nullptr);
    // The tracker dot sits on the cap at 0.425 of the radius, 9.775 units from the centre; at 4.98
    // radians that is about (25.6, 14.6).
    nvgBeginPath(vg);
    nvgCircle(vg, float(cx + std::cos(angle) * 0.425 * r), float(cy + std::sin(angle) * 0.425 * r),
              float(0.15 * r));
    nvgFillColor(vg, nvgRGB(80, 80, 80));
    nvgFill(vg);

    RasterImage ours = canvas.render(46, 66);
    const int pixels = 46 * 66;
    EXPECT_LE(differingPixels(ours, rack, 48), pixels / 100) << "by more than 48 of 255";
    // Curves tessellated as NanoVG tessellates them keep their edges within 16 of Rack's.
    EXPECT_LE(differingPixels(ours, rack, 16), pixels / 200) << "by more than 16 of 255";
}

TEST(RasterRenderer, GlyphsSitOnWholePixels) {
    // NanoVG places each glyph's bitmap on whole device pixels: a pen less than a pixel to the
    // right draws the same pixels, and at twice the scale the text is laid out at twice the size.
    auto draw = [](float x, float scale) {
        Canvas canvas;
        NVGcontext* vg = canvas.vg();
        nvgFontFaceId(vg, nvgCreateFont(vg, "vera", fontFile));
        nvgFontSize(vg, 13.f);
        nvgFillColor(vg, nvgRGB(255, 255, 255));
        nvgText(vg, x, 20.f, "Hx", nullptr);
        return canvas.render(40, 30, scale);
    };
    RasterImage whole = draw(10.f, 1.f);
    EXPECT_TRUE(draw(10.3f, 1.f).pixels == whole.pixels);
    // Pens at 10.3 and 10.9 both match 10, so the position is rounded down rather than to the
    // nearest pixel; only 11 moves the glyphs.
    EXPECT_TRUE(draw(10.9f, 1.f).pixels == whole.pixels);
    EXPECT_TRUE(draw(11.f, 1.f).pixels != whole.pixels);
    RasterImage twice = draw(10.f, 2.f);
    int lit = 0, litTwice = 0;
    for (uint32_t p : whole.pixels)
        lit += (p & 0xFF) > 128;
    for (uint32_t p : twice.pixels)
        litTwice += (p & 0xFF) > 128;
    // Twice the size means four times the area. The margin is 15% of that: for 100 lit pixels, 340
    // to 460 are accepted.
    EXPECT_NEAR(litTwice, lit * 4, lit * 0.6) << "sharp glyphs of twice the size";
}

TEST(RasterRenderer, NonFiniteAndHugeArgumentsAreSkippedWithoutHarm) {
    Canvas canvas;
    NVGcontext* vg = canvas.vg();
    const float inf = INFINITY;
    fillRect(vg, NAN, 0.f, 10.f, 10.f, nvgRGB(255, 0, 0));
    nvgBeginPath(vg);
    nvgArc(vg, 10.f, 10.f, 5.f, 0.f, inf, NVG_CW);
    // Adding a full turn to -1e30f leaves the float unchanged, so bringing such an angle into
    // range turn by turn would never end.
    nvgArc(vg, 10.f, 10.f, 5.f, 0.f, -1e30f, NVG_CW);
    nvgMoveTo(vg, 0.f, 0.f);
    nvgLineTo(vg, 1e30f, 1e30f);
    nvgLineTo(vg, -1e30f, 1e30f);
    nvgStrokeWidth(vg, NAN);
    nvgStroke(vg);
    nvgFillPaint(vg,
                 nvgRadialGradient(vg, 0.f, 0.f, NAN, inf, nvgRGB(255, 0, 0), nvgRGB(0, 255, 0)));
    nvgFill(vg);
    nvgSave(vg);
    // A transform that cannot be inverted, kept between save and restore so that it does not reach
    // the valid rect drawn at the end.
    nvgScale(vg, 0.f, NAN);
    fillRect(vg, 0.f, 0.f, 10.f, 10.f, nvgRGB(255, 0, 0));
    int font = nvgCreateFont(vg, "vera", fontFile);
    nvgFontFaceId(vg, font);
    nvgFontSize(vg, 1e9f);
    nvgText(vg, 0.f, 0.f, "Huge", nullptr);
    nvgRestore(vg);
    fillRect(vg, 20.f, 20.f, 5.f, 5.f, nvgRGB(0, 0, 255));

    RasterImage image = canvas.render(30, 30);
    ASSERT_EQ(image.width, 30);
    expectColour(image, 22, 22, 0, 0, 1, "a valid rect after the bad calls still draws");
    // Refused requests give an image of width 0: here for a zero width, then for a scale that is
    // not a number, then for a width of 100000.
    EXPECT_EQ(standin::renderRecording({}, 0, 10, 1.f, nvgRGB(0, 0, 0)).width, 0);
    EXPECT_EQ(standin::renderRecording({}, 10, 10, NAN, nvgRGB(0, 0, 0)).width, 0);
    EXPECT_EQ(standin::renderRecording({}, 100000, 10, 1.f, nvgRGB(0, 0, 0)).width, 0);
}

TEST(RasterRenderer, WritesAPngThatReadsBackAtItsSize) {
    // A small panel: a dark face, a group box, a knob with its tracker, a glowing light, text.
    Canvas canvas;
    NVGcontext* vg = canvas.vg();
    int font = nvgCreateFont(vg, "vera", fontFile);
    fillRect(vg, 0.f, 0.f, 120.f, 160.f, nvgRGB(20, 20, 20));
    nvgBeginPath(vg);
    nvgRoundedRect(vg, 5.f, 5.f, 110.f, 100.f, 4.f);
    nvgStrokeColor(vg, nvgRGB(255, 255, 255));
    nvgStroke(vg);
    nvgFontFaceId(vg, font);
    nvgFontSize(vg, 12.f);
    nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
    nvgFillColor(vg, nvgRGB(255, 255, 255));
    nvgTextBox(vg, 5.f, 10.f, 110.f, "Groupbox", nullptr);
    nvgBeginPath(vg);
    nvgMoveTo(vg, 60.f, 60.f);
    nvgArc(vg, 60.f, 60.f, 25.f, 2.0943952f, 7.3408551f, NVG_CW);
    nvgLineTo(vg, 60.f, 60.f);
    nvgFillColor(vg, nvgRGB(0, 0, 0));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgMoveTo(vg, 60.f, 60.f);
    nvgArc(vg, 60.f, 60.f, 25.f, 2.0943952f, 4.5f, NVG_CW);
    nvgLineTo(vg, 60.f, 60.f);
    nvgFillColor(vg, nvgRGB(147, 210, 0));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgCircle(vg, 60.f, 130.f, 6.f);
    nvgFillColor(vg, nvgRGB(255, 0, 0));
    nvgFill(vg);
    nvgBeginPath(vg);
    // The square is the light's centre plus and minus 24, the gradient's outer radius. The outer
    // colour is black, which adds nothing under NVG_LIGHTER, so the glow has no visible edge.
    nvgRect(vg, 36.f, 106.f, 48.f, 48.f);
    nvgFillPaint(vg, nvgRadialGradient(vg, 60.f, 130.f, 6.f, 24.f, nvgRGBA(255, 0, 0, 120),
                                       nvgRGB(0, 0, 0)));
    nvgGlobalCompositeOperation(vg, NVG_LIGHTER);
    nvgFill(vg);
    RasterImage image = canvas.render(120, 160, 2.f);

    std::string path = VELLORA_BINARY_DIR "/RasterRendererTest-panel.png";
    // Removes the result of an earlier run, so that the file read back can only come from this
    // writePng().
    std::remove(path.c_str());
    std::string error;
    ASSERT_TRUE(standin::writePng(image, path, &error)) << error;
    RasterImage read = standin::readPng(path, &error);
    ASSERT_EQ(read.width, 240) << error;
    ASSERT_EQ(read.height, 320);
    EXPECT_EQ(read.pixels, image.pixels) << "an opaque image survives the round trip";

    EXPECT_FALSE(standin::writePng(image, "/nonexistent/dir/x.png", &error));
    EXPECT_NE(error.find("/nonexistent/dir/x.png"), std::string::npos) << error;
    EXPECT_EQ(standin::readPng("/nonexistent/x.png", &error).width, 0);
    // The path differs from the one that failed to write and is not contained in it, so a message
    // left over from writePng() cannot satisfy this check.
    EXPECT_NE(error.find("/nonexistent/x.png"), std::string::npos) << error;
}
