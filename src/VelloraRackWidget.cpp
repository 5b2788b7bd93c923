/*
 * Turns an instrument's control list into a Rack panel and paints its widgets with NanoVG. The
 * builder, velloraAddControlWidgets, walks the list once in order, clamps each control's geometry,
 * creates the widget for its type and ties it to its host index. Constructors copy what they need
 * from the control, so the draw methods work from the widget's own fields and the bound
 * parameter's shown value. Warnings met on the way are collected into one limits notice, added
 * last so that it lies on top. That notice and the module's own notice share velloraDrawNotice,
 * which keeps its text off the ports where it can.
 */
#include "VelloraRackWidget.hpp"
#include "BoundedFile.hpp"
#include "HostIndices.hpp"
#include "PanelLimits.hpp"
#include "PictureGuard.hpp"
#include "SystemDifferences.hpp"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <iostream>

namespace {

/// Panel units per millimetre, in single precision.
const float UNITS_PER_MM = 2.9527559f;
/// 128.5 mm, the height of a Rack panel.
const float PANEL_HEIGHT = 379.42914f;
/// The panel width without a form line, and for a form line without a usable size.
const int DEFAULT_WIDTH = VELLORA_DEFAULT_PANEL_WIDTH;

// Radians for nvgArc, where y grows downward and angles turn clockwise from the right: 120 degrees
// is the lower left.
const float DIAL_START = 2.0943952f;
// About 300.6 degrees further on, at the lower right. It must stay equal to the start plus the
// full sweep used for the tracker in VelloraRotarySlider::draw, or a full tracker would not fill
// the dial.
const float DIAL_END = 7.3408551f;

/// Panel units: legible at Rack's 100% zoom, where one unit is one pixel.
const float NOTICE_FONT_SIZE = 12.f;
// Kept on all four sides of the text, so it counts twice in both the text width and the notice
// height.
const float NOTICE_MARGIN = 6.f;
/// Between the notice's heading and its detail.
const float NOTICE_GAP = 3.f;

const char* const PLUS_LINE = "++++++++++++++++++++++++++++++\n";

/// A font that failed to load draws nothing; the widget then shows its shapes only.
bool usable(const std::shared_ptr<Font>& font) {
    // NanoVG reports a font it could not load as a negative handle, so a non-null pointer alone is
    // not enough.
    return font && font->handle >= 0;
}

void setBounds(widget::Widget& widget, const VelloraControl& control) {
    // The order in `bounds` is x, y, width, height. Widgets that inherit two boxes must cast to
    // the base whose box is meant before calling this.
    widget.box.pos = math::Vec(control.bounds[0], control.bounds[1]);
    widget.box.size = math::Vec(control.bounds[2], control.bounds[3]);
}

/// The item at `position` truncated toward zero, or null when that names no item.
const std::string* itemAt(const std::string* items, size_t count, float position) {
    // With two items, 1.9 names item 1 and 2.0 names none; -0.5 truncates to negative zero and
    // names item 0.
    float index = std::trunc(position);
    // Written as a negated comparison so that NaN is turned away too. The test is done in float
    // because converting a negative or too large float to size_t is undefined.
    if (!(index >= 0.f) || index >= static_cast<float>(count))
        return NULL;
    return &items[static_cast<size_t>(index)];
}

// Starts a new path, so any path the caller was building is dropped, and the fill colour stays set
// afterwards.
void fillRoundedRect(NVGcontext* vg, float x, float y, float w, float h, float r, NVGcolor colour) {
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x, y, w, h, r);
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

NVGcolor unpackColour(unsigned int packed) {
    // NanoSVG packs red in the lowest byte and alpha in the highest: 0xff0000ff unpacks to red
    // 255, green 0, blue 0, alpha 255.
    return nvgRGBA(packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff,
                   (packed >> 24) & 0xff);
}

/// The rows that nvgTextBox would break text into at this width, with the current font.
int countRows(NVGcontext* vg, const std::string& text, float width) {
    // Rows are fetched eight at a time, so the text may have any number of them. Twenty rows take
    // calls that return 8, 8 and 4, then one that returns 0 and ends the loop; empty text gives 0
    // at once.
    NVGtextRow rows[8];
    const char* start = text.c_str();
    const char* end = start + text.size();
    int count = 0;
    for (;;) {
        int found = nvgTextBreakLines(vg, start, end, width, rows, 8);
        if (found <= 0)
            return count;
        count += found;
        // `next` is where the following row begins, past the blank or line break that ended this
        // one; resuming at the row's end would meet that break again.
        start = rows[found - 1].next;
    }
}

} // namespace

// Looks at direct children, whose boxes are in the panel's own coordinates, the ones
// velloraDrawNotice places its text in. Hidden ports are left out because they need no clear
// space.
std::vector<math::Rect> velloraPortRects(const widget::Widget& panel) {
    std::vector<math::Rect> rects;
    for (widget::Widget* child : panel.children)
        if (child->visible && dynamic_cast<app::PortWidget*>(child))
            rects.push_back(child->box);
    return rects;
}

// Measures the text, finds a place for it, then paints background and text. Without a usable font
// nothing is painted, not even the background. The font, fill and stroke settings stay changed on
// return, so a caller that draws more afterwards must save and restore the context.
void velloraDrawNotice(NVGcontext* vg, const VelloraNotice& notice, math::Vec size,
                       const std::vector<math::Rect>& keepClear) {
    std::shared_ptr<Font> font = velloraLoadPanelFont();
    if (!usable(font))
        return;
    const float textWidth = size.x - 2 * NOTICE_MARGIN;
    nvgFontSize(vg, NOTICE_FONT_SIZE);
    // Font, size and spacing have to be set before countRows, since NanoVG breaks lines with the
    // current text state. nvgTextBox later uses the same state and width, so the rows counted are
    // the rows drawn.
    nvgFontFaceId(vg, font->handle);
    nvgTextLetterSpacing(vg, 0);
    nvgTextLineHeight(vg, 1);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    // Preset, because nvgTextMetrics may return without writing its results.
    float lineHeight = NOTICE_FONT_SIZE;
    nvgTextMetrics(vg, NULL, NULL, &lineHeight);

    const int headingRows = countRows(vg, notice.heading, textWidth);
    const int detailRows = countRows(vg, notice.detail, textWidth);
    // One heading row and two detail rows at a line height of 14 give 3 * 14 + 12 + 3 = 57.
    // Without detail the gap is dropped as well.
    const float height = (headingRows + detailRows) * lineHeight + 2 * NOTICE_MARGIN +
                         (detailRows > 0 ? NOTICE_GAP : 0);
    // At the panel's foot, unless ports are there: a port, and the plug of a cable in it,
    // would cover the text (Rack draws cables above every module). Moved up above each port it
    // meets; where no clear place is left, it stays at the foot, over them.
    float top = std::max(0.f, size.y - height);
    // Every move goes upward, so the search ends; it starts over after a move because the new
    // place may meet a port that was already passed. For a size of 380 and a height of 60, top
    // starts at 320; a port at y 330 moves it to 270, and one at y 300 then moves it to 240.
    for (bool moved = true; moved && top > 0.f;) {
        moved = false;
        for (const math::Rect& port : keepClear) {
            // Strict comparisons: a notice that merely touches a port's edge does not overlap it,
            // which is how the notice rests right after a move. Ports wholly left or right of the
            // panel are ignored.
            if (port.pos.y < top + height && port.pos.y + port.size.y > top &&
                port.pos.x < size.x && port.pos.x + port.size.x > 0.f) {
                top = port.pos.y - height;
                moved = true;
            }
        }
    }
    // A negative top means the ports left no room above them.
    if (top < 0.f)
        top = std::max(0.f, size.y - height);

    nvgBeginPath(vg);
    // A notice taller than the panel starts at 0 and its background is cut at the panel's foot.
    nvgRect(vg, 0, top, size.x, std::min(height, size.y - top));
    nvgFillColor(vg, nvgRGBA(110, 14, 14, 240));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgMoveTo(vg, 0, top);
    nvgLineTo(vg, size.x, top);
    nvgStrokeWidth(vg, 2);
    nvgStrokeColor(vg, nvgRGBA(255, 90, 70, 255));
    nvgStroke(vg);

    float y = top + NOTICE_MARGIN;
    nvgFillColor(vg, nvgRGBA(255, 255, 255, 255));
    nvgTextBox(vg, NOTICE_MARGIN, y, textWidth, notice.heading.c_str(), NULL);
    if (detailRows > 0) {
        // Advances by all heading rows, since a long heading wraps on a narrow panel.
        y += headingRows * lineHeight + NOTICE_GAP;
        nvgFillColor(vg, nvgRGBA(255, 222, 210, 255));
        nvgTextBox(vg, NOTICE_MARGIN, y, textWidth, notice.detail.c_str(), NULL);
    }
}

namespace {

// Adds a pie slice from the centre along the arc and back. The caller begins the path first and
// then fills or strokes it, so one outline serves the dial, the tracker and the border.
void addDialPath(NVGcontext* vg, float cx, float cy, float r, float endAngle) {
    nvgMoveTo(vg, cx, cy);
    nvgArc(vg, cx, cy, r, DIAL_START, endAngle, NVG_CW);
    nvgLineTo(vg, cx, cy);
}

} // namespace

void VelloraForm::draw(const widget::Widget::DrawArgs& args) {
    nvgBeginPath(args.vg);
    nvgRect(args.vg, 0, 0, box.size.x, box.size.y);
    nvgFillColor(args.vg, colour);
    nvgFill(args.vg);
}

VelloraLabel::VelloraLabel(VelloraControl control) {
    setBounds(*this, control);
    fontColour = control.fontColour;
    colour = control.colour;
    // The text list may be empty, and reading its first entry would then be undefined.
    labelText = control.text.empty() ? std::string() : control.text[0];
}

void VelloraLabel::draw(const widget::Widget::DrawArgs& args) {
    NVGcontext* vg = args.vg;
    std::shared_ptr<Font> font = velloraFontForDrawing(this->font);
    float w = box.size.x;
    // Painted before the font test, so a label without a font still shows its background.
    fillRoundedRect(vg, 0, 0, w, box.size.y, 3, colour);
    if (!usable(font))
        return;
    nvgFontSize(vg, static_cast<float>(fontSize * 0.9));
    nvgFontFaceId(vg, font->handle);
    nvgTextLetterSpacing(vg, -2);
    nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
    nvgFillColor(vg, fontColour);
    nvgTextBox(vg, 0, 3, w, labelText.c_str(), NULL);
}

VelloraGroupbox::VelloraGroupbox(VelloraControl control) {
    setBounds(*this, control);
    colour = control.colour;
    fontColour = control.fontColour;
    outlineColour = control.outlineColour;
    labelText = control.text.empty() ? std::string() : control.text[0];
}

void VelloraGroupbox::draw(const widget::Widget::DrawArgs& args) {
    NVGcontext* vg = args.vg;
    std::shared_ptr<Font> font = velloraFontForDrawing(this->font);
    float w = box.size.x;
    // One path is stroked and then filled. The fill comes second and so covers the inner half of
    // the outline where the colour is opaque.
    nvgBeginPath(vg);
    nvgRoundedRect(vg, 0, 0, w, box.size.y, 4);
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, outlineColour);
    nvgStroke(vg);
    nvgFillColor(vg, colour);
    nvgFill(vg);

    nvgBeginPath(vg);
    nvgMoveTo(vg, 10, 20);
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, colour);
    nvgLineTo(vg, w - 10, 20);
    nvgStroke(vg);

    if (!usable(font))
        return;
    nvgFontSize(vg, 12);
    nvgFontFaceId(vg, font->handle);
    nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
    nvgFillColor(vg, fontColour);
    nvgTextBox(vg, 0, 5, w, labelText.c_str(), NULL);
}

namespace {

// Tells whether a path is one of the folders or lies below one. Both sides are resolved first, so
// the comparison is between resolved names and not between spellings. A path or folder that
// resolves to nothing matches nothing, and so does an empty folder list.
bool liesUnder(const std::string& path, const std::vector<std::string>& folders) {
    std::string real = velloraResolvedPath(path);
    if (real.empty())
        return false;
    for (const std::string& folder : folders) {
        std::string root = velloraResolvedPath(folder);
        // The prefix must end at a separator: /a/pics covers /a/pics/x.svg but not /a/pics2/x.svg.
        // A root that already ends in a separator carries that boundary itself. Equal lengths are
        // tested first, so the character after the prefix is read only when there is one.
        if (!root.empty() && real.compare(0, root.size(), root) == 0 &&
            (real.size() == root.size() || velloraIsPathSeparator(real[root.size()]) ||
             velloraIsPathSeparator(root.back())))
            return true;
    }
    return false;
}

} // namespace

VelloraImage::VelloraImage(VelloraControl control) : VelloraImage(control, pluginInstance->path) {}

// An empty folder list means the picture's location is not checked at all.
VelloraImage::VelloraImage(VelloraControl control, const std::string& folder)
    : VelloraImage(control, folder, std::vector<std::string>()) {}

// Loads the picture once, here, and not while drawing. On failure the widget stays valid:
// `svgImage` is null, draw shows the placeholder, and `problem` tells the builder what to report.
VelloraImage::VelloraImage(VelloraControl control, const std::string& folder,
                           const std::vector<std::string>& pictureFolders) {
    setBounds(*this, control);
    colour = control.colour;
    corners = control.corners;
    file = control.file;
    // A relative name belongs to the instrument's folder: the host's working directory is
    // nothing the instrument's author can know.
    std::string path = (!file.empty() && !velloraIsAbsolutePath(file)) ? folder + "/" + file : file;
    // A control without a file name is no error: it gets the placeholder and leaves `problem`
    // empty.
    if (!file.empty()) {
        if (!pictureFolders.empty() && !liesUnder(path, pictureFolders))
            problem = "lies outside the instrument's folder";
        else
            // Read here rather than by nsvgParseFromFile, which would wait on a FIFO for ever
            // and read a file of any size.
            svgImage = velloraReadPicture(path, 96, &problem);
        // Completes the short reason into a full notice, such as "picture a.svg lies outside the
        // instrument's folder: a placeholder shows".
        if (!svgImage && !problem.empty())
            problem = "picture " + file + " " + problem + ": a placeholder shows";
    }
    std::cout << file;
}

VelloraImage::~VelloraImage() {
    // The widget owns the parsed picture. nsvgDelete accepts null, so the placeholder case needs
    // no test.
    nsvgDelete(svgImage);
}

void VelloraImage::draw(const widget::Widget::DrawArgs& args) {
    NVGcontext* vg = args.vg;
    // The control's size and corners shape the placeholder; a loaded picture is drawn below at its
    // own coordinates, without scaling to the box.
    if (!svgImage) {
        fillRoundedRect(vg, 0, 0, box.size.x, box.size.y, static_cast<float>(corners), colour);
        return;
    }
    for (NSVGshape* shape = svgImage->shapes; shape; shape = shape->next) {
        if (!(shape->flags & NSVG_FLAGS_VISIBLE))
            continue;
        // Only flat colours are drawn: a gradient's union member is a pointer, not a colour.
        bool fill = shape->fill.type == NSVG_PAINT_COLOR;
        // False for no stroke as well as for a gradient, so the colour is read only when the union
        // holds one.
        bool stroke = shape->stroke.type == NSVG_PAINT_COLOR;
        if (fill)
            nvgFillColor(vg, unpackColour(shape->fill.color));
        if (stroke)
            nvgStrokeColor(vg, unpackColour(shape->stroke.color));
        nvgStrokeWidth(vg, shape->strokeWidth);
        for (NSVGpath* path = shape->paths; path; path = path->next) {
            // The first point is read unconditionally below, so a path without points has to be
            // skipped.
            if (path->npts < 1)
                continue;
            const float* p = path->pts;
            nvgBeginPath(vg);
            nvgMoveTo(vg, p[0], p[1]);
            // A NanoSVG path is one starting point followed by three points per cubic curve, each
            // an x and y pair. With 7 points, i takes 0 and 3: the curves run from point 0 to 3
            // and from 3 to 6. s[0] and s[1] are where the pen already stands, so the call starts
            // at s[2].
            for (int i = 0; i + 3 < path->npts; i += 3) {
                const float* s = &p[i * 2];
                nvgBezierTo(vg, s[2], s[3], s[4], s[5], s[6], s[7]);
            }
            if (path->closed)
                nvgLineTo(vg, p[0], p[1]);
            if (fill)
                nvgFill(vg);
            if (stroke)
                nvgStroke(vg);
        }
    }
}

VelloraRotarySlider::VelloraRotarySlider(VelloraControl control, engine::Module* module,
                                         int index) {
    // Knob and FramebufferWidget each bring a box of their own, hence the cast. The size is copied
    // to the second box because draw reads that one; the two must agree.
    setBounds(*static_cast<app::Knob*>(this), control);
    widget::FramebufferWidget::box.size = app::Knob::box.size;
    maxValue = control.range[1];
    // The fifth range value decides: 1 or more makes the knob snap to whole numbers, 0.01 leaves
    // it continuous.
    snap = control.range[4] >= 1.f;
    velloraBindParameter(*this, module, index);
    outlineColour = control.outlineColour;
    colour = control.colour;
    trackerColour = control.trackerColour;
    textColour = control.textColour;
    labelText = control.text.empty() ? std::string() : control.text[0];
    std::cout << PLUS_LINE << labelText << PLUS_LINE;
}

void VelloraRotarySlider::draw(const widget::Widget::DrawArgs& args) {
    // Paints from back to front: black dial, tracker slice, outline, hub, label and the pointer
    // dot last. The hub hides the slice's inner part, so what remains visible is a ring.
    NVGcontext* vg = args.vg;
    std::shared_ptr<Font> font = velloraFontForDrawing(this->font);
    float w = widget::FramebufferWidget::box.size.x;
    float h = widget::FramebufferWidget::box.size.y;
    // Centre and radius are cut to whole units. The radius is also an integer division, so widths
    // of 60 and 61 both give 30.
    float cx = static_cast<int>(w * 0.51069182f);
    float cy = static_cast<int>(h * 0.37735847f);
    float r = static_cast<int>(w) / 2;
    // A zero maximum would make the fraction infinite or NaN; the dial then reads as empty.
    float fraction = velloraShownValue(*this) / std::fabs(maxValue);
    if (!std::isfinite(fraction))
        fraction = 0.f;
    // Half of the maximum gives 2.0944 + 0.5 * 5.2465 = 4.7176, about 270 degrees, which points
    // straight up; a fraction of 1 lands on DIAL_END. The fraction is taken of the maximum alone,
    // not of the distance from the range's minimum.
    double angle = 2.094395160675049 + fraction * 5.246459877490997;

    nvgBeginPath(vg);
    addDialPath(vg, cx, cy, r, DIAL_END);
    nvgFillColor(vg, nvgRGBA(0, 0, 0, 255));
    nvgFill(vg);

    nvgBeginPath(vg);
    addDialPath(vg, cx, cy, r, static_cast<float>(angle));
    nvgFillColor(vg, trackerColour);
    nvgFill(vg);

    nvgBeginPath(vg);
    addDialPath(vg, cx, cy, r, DIAL_END);
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, outlineColour);
    nvgStroke(vg);

    nvgBeginPath(vg);
    nvgCircle(vg, cx, cy, 0.6f * r);
    nvgFillColor(vg, outlineColour);
    nvgFill(vg);

    // One unit smaller than the disc below it, which leaves a rim in the outline colour.
    nvgBeginPath(vg);
    nvgCircle(vg, cx, cy, 0.6f * r - 1);
    nvgFillColor(vg, colour);
    nvgFill(vg);

    // A condition and not an early return as in the other widgets, because the pointer dot still
    // has to be drawn without a font.
    if (usable(font)) {
        nvgFontSize(vg, fontSize);
        nvgFontFaceId(vg, font->handle);
        nvgTextLetterSpacing(vg, -2);
        nvgFillColor(vg, textColour);
        nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
        nvgTextBox(vg, 0, h - 20, w, labelText.c_str(), NULL);
    }

    nvgBeginPath(vg);
    // The dot reaches from 0.275 to 0.575 of the radius, so it stays within the hub's 0.6.
    nvgCircle(vg, static_cast<float>(cx + std::cos(angle) * 0.425 * r),
              static_cast<float>(cy + std::sin(angle) * 0.425 * r), static_cast<float>(0.15 * r));
    nvgFillColor(vg, nvgRGBA(80, 80, 80, 255));
    nvgFill(vg);
}

VelloraLight::VelloraLight(VelloraControl control, engine::Module* module, int index) {
    setBounds(*this, control);
    // Rack gives a light one host light per base colour, counted from `firstLightId`. A single
    // base colour therefore ties this widget to the one light at `index`.
    addBaseColor(control.colour);
    color = nvgRGBA(0, 255, 0, 100);
    this->module = module;
    firstLightId = index;
}

// The halo is added onto what is already painted, so the body has to come first.
void VelloraLight::draw(const widget::Widget::DrawArgs& args) {
    drawLight(args);
    drawHalo(args);
}

void VelloraLight::drawLight(const widget::Widget::DrawArgs& args) {
    NVGcontext* vg = args.vg;
    // Taken from the width alone: the light is a circle even when the control's bounds are not
    // square.
    float r = box.size.x * 0.5f;
    nvgBeginPath(vg);
    nvgCircle(vg, r, r, r);
    // An opaque black base, so that translucent colours are mixed with black and not with the
    // panel behind. Filling does not clear the path, so the same circle serves all fills and the
    // stroke.
    nvgFillColor(vg, nvgRGB(0, 0, 0));
    nvgFill(vg);
    if (bgColor.a > 0) {
        nvgFillColor(vg, bgColor);
        nvgFill(vg);
    }
    if (color.a > 0) {
        nvgFillColor(vg, color);
        nvgFill(vg);
    }
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, nvgRGBA(0, 0, 0, 255));
    nvgStroke(vg);
}

void VelloraLight::drawHalo(const widget::Widget::DrawArgs& args) {
    NVGcontext* vg = args.vg;
    float w = box.size.x;
    nvgBeginPath(vg);
    // Reaches beyond the widget's box on all sides. For a width of 10 the square runs from -15 to
    // 25 around the centre at 5, and the glow fades out between the radii 5 and 20.
    nvgRect(vg, -1.5f * w, -1.5f * w, 4 * w, 4 * w);
    NVGcolor inner = color::mult(color, 0.07f);
    NVGcolor outer = nvgRGB(0, 0, 0);
    NVGpaint paint = nvgRadialGradient(vg, 0.5f * w, 0.5f * w, 0.5f * w, 2 * w, inner, outer);
    nvgFillPaint(vg, paint);
    // Adds colours instead of covering them: the gradient's black end changes nothing, so the
    // square's edge does not show. The mode stays set on return and ends when Rack restores the
    // context after drawing this child.
    nvgGlobalCompositeOperation(vg, NVG_LIGHTER);
    nvgFill(vg);
}

VelloraPort::VelloraPort() {
    // The picture also gives the port its size; the builder sets just the position.
    setSvg(velloraLoadSvg(asset::plugin(pluginInstance, "res/Port.svg")));
}

VelloraScrew::VelloraScrew() {
    setSvg(velloraLoadSvg(asset::plugin(pluginInstance, "res/Screw.svg")));
}

VelloraButton::VelloraButton(VelloraControl control, engine::Module* module, int index) {
    setBounds(*static_cast<app::Switch*>(this), control);
    // The same two boxes as in the rotary slider: draw reads the framebuffer's size.
    widget::FramebufferWidget::box.size = app::Switch::box.size;
    velloraBindParameter(*this, module, index);
    onColour = control.colour1;
    offColour = control.colour0;
    fontColour = control.fontColour;
    // Bounded by both the array and the list, so a third text is ignored and a missing one leaves
    // its entry untouched.
    for (size_t i = 0; i < 2 && i < control.text.size(); i++)
        stateText[i] = control.text[i];
}

void VelloraButton::draw(const widget::Widget::DrawArgs& args) {
    NVGcontext* vg = args.vg;
    std::shared_ptr<Font> font = velloraFontForDrawing(this->font);
    float w = widget::FramebufferWidget::box.size.x;
    float h = widget::FramebufferWidget::box.size.y;
    float value = velloraShownValue(*this);
    fillRoundedRect(vg, 0, 0, w - 2, h - 2, 4, nvgRGBA(80, 80, 80, 255));
    fillRoundedRect(vg, 1, 1, w - 4, h - 3, 4, nvgRGBA(170, 170, 170, 255));
    // Exactly 0 is off and any other value is on.
    fillRoundedRect(vg, 2, 2, w - 5, h - 4, 4, value == 0.f ? offColour : onColour);

    if (!usable(font))
        return;
    nvgFontSize(vg, 11);
    nvgFontFaceId(vg, font->handle);
    nvgTextLetterSpacing(vg, -2);
    nvgFillColor(vg, fontColour);
    nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
    // Value 0 picks the first text and 1 the second; a value of 2 or more, or of -1 or less, draws
    // no text.
    const std::string* text = itemAt(stateText, 2, value);
    if (text)
        nvgTextBox(vg, 0, h * 0.5f - 7.5f, w - std::trunc(value), text->c_str(), NULL);
}

VelloraCheckbox::VelloraCheckbox(VelloraControl control, engine::Module* module, int index) {
    setBounds(*static_cast<app::Switch*>(this), control);
    widget::FramebufferWidget::box.size = app::Switch::box.size;
    velloraBindParameter(*this, module, index);
    onColour = control.colour1;
    offColour = control.colour0;
    fontColour = control.fontColour;
    labelText = control.text.empty() ? std::string() : control.text[0];
}

// The tick box is a square as wide as the widget is high, and the label starts 4 units to its
// right.
void VelloraCheckbox::draw(const widget::Widget::DrawArgs& args) {
    NVGcontext* vg = args.vg;
    std::shared_ptr<Font> font = velloraFontForDrawing(this->font);
    float h = widget::FramebufferWidget::box.size.y;
    float value = velloraShownValue(*this);
    fillRoundedRect(vg, 0, 0, h, h, 2, nvgRGBA(20, 20, 20, 255));
    fillRoundedRect(vg, 1, 1, h - 1, h - 1, 2, nvgRGBA(80, 80, 80, 255));
    fillRoundedRect(vg, 2, 2, h - 4, h - 4, 2, value == 0.f ? offColour : onColour);

    if (!usable(font))
        return;
    nvgFontSize(vg, 0.8f * h);
    nvgFontFaceId(vg, font->handle);
    nvgTextLetterSpacing(vg, -2);
    nvgFillColor(vg, fontColour);
    // Drawn as a single line: unlike nvgTextBox, nvgText does not wrap, so a long label runs on
    // past the widget's width.
    nvgText(vg, h + 4, h - 2, labelText.c_str(), NULL);
}

VelloraCombobox::VelloraCombobox(VelloraControl control, engine::Module* module, int index) {
    setBounds(*this, control);
    velloraBindParameter(*this, module, index);
    colour = control.colour;
    fontColour = control.fontColour;
    items = control.text;
    velloraSeedShownValue(*this, control.value);
}

void VelloraCombobox::draw(const widget::Widget::DrawArgs& args) {
    NVGcontext* vg = args.vg;
    std::shared_ptr<Font> font = velloraFontForDrawing(this->font);
    float w = box.size.x;
    float h = box.size.y;
    fillRoundedRect(vg, 0, 0, w, h, 4, nvgRGBA(80, 80, 80, 255));
    fillRoundedRect(vg, 1, 1, w - 2, h - 1, 4, nvgRGBA(170, 170, 170, 255));
    fillRoundedRect(vg, 2, 2, w - 3, h - 2, 4, colour);

    if (!usable(font))
        return;
    nvgFontSize(vg, 13);
    nvgFontFaceId(vg, font->handle);
    nvgTextLetterSpacing(vg, -2);
    nvgFillColor(vg, fontColour);
    nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
    // The parameter counts items from 1: value 3 shows item 2. Values below 1 are raised to the
    // first item, and a value past the end, or an empty list, shows no text.
    const std::string* text =
        itemAt(items.data(), items.size(), std::max(0.f, std::trunc(velloraShownValue(*this) - 1)));
    if (text)
        nvgTextBox(vg, 0, h * 0.5f - 5.5f, w, text->c_str(), NULL);
}

void VelloraLimitsNotice::draw(const widget::Widget::DrawArgs& args) {
    // `folded` is set by the module widget before each draw while a notice of the module shows;
    // that notice then carries this text too, so the two never overlap. The ports are this
    // widget's siblings, found through its parent.
    if (!folded)
        velloraDrawNotice(args.vg, notice, box.size,
                          parent ? velloraPortRects(*parent) : std::vector<math::Rect>());
}

// Searches direct children and returns the first match, or null when the builder had nothing to
// report.
VelloraLimitsNotice* velloraFindLimitsNotice(widget::Widget& panel) {
    for (widget::Widget* child : panel.children) {
        VelloraLimitsNotice* limits = dynamic_cast<VelloraLimitsNotice*>(child);
        if (limits)
            return limits;
    }
    return NULL;
}

VelloraNotice velloraWithLimits(const VelloraNotice& notice, const VelloraLimitsNotice* limits) {
    VelloraNotice both = notice;
    // Appends the limits after the existing detail as "heading: detail", with a blank between if
    // there was any. The original notice is left alone, and null limits give a plain copy.
    if (limits)
        both.detail += (both.detail.empty() ? "" : " ") + limits->notice.heading + ": " +
                       limits->notice.detail;
    return both;
}

VelloraControl velloraClampGeometry(const VelloraControl& control, std::string* warning) {
    VelloraControl clamped = control;
    bool changed = false;
    // Position and size are all held to the same span, negative values included. The caller's
    // control is untouched; the changes go into the copy.
    for (int& value : clamped.bounds) {
        int limited = std::max(-VELLORA_MAX_PANEL_UNITS, std::min(value, VELLORA_MAX_PANEL_UNITS));
        changed = changed || limited != value;
        value = limited;
    }
    // Written on every call, with an empty string when nothing changed, so a caller can reuse one
    // string without seeing an old warning.
    if (warning)
        *warning = !changed ? std::string()
                            : "a " + control.type + " reaches beyond " +
                                  std::to_string(VELLORA_MAX_PANEL_UNITS) +
                                  " panel units: its bounds are clamped";
    return clamped;
}

int velloraFormWidth(const VelloraControl& form, std::string* warning) {
    if (warning)
        warning->clear();
    // A form without a positive size would leave the panel without width.
    if (form.sizeWidth <= 0)
        return DEFAULT_WIDTH;
    // Sizes outside the limits are moved to the nearer one and reported, whereas a size of zero or
    // less took the default above without a warning.
    int width = std::max(VELLORA_MIN_PANEL_WIDTH, std::min(form.sizeWidth, VELLORA_MAX_PANEL_UNITS));
    if (warning && width != form.sizeWidth)
        *warning = "the form's size(" + std::to_string(form.sizeWidth) + ") is clamped to " +
                   std::to_string(width) + ": a Rack panel is " +
                   std::to_string(VELLORA_MIN_PANEL_WIDTH) + " to " +
                   std::to_string(VELLORA_MAX_PANEL_UNITS) + " units wide";
    return width;
}

// Needs one `hostIndex` entry per control; a negative entry means the host has no slot for it, and
// no port, light or parameter widget is made. The panel takes ownership of each widget added.
// Unknown types are passed over. Returns the width for the caller to give the panel.
int velloraAddControlWidgets(app::ModuleWidget& panel, const std::vector<VelloraControl>& controls,
                             engine::Module* module, const std::vector<int>& hostIndex,
                             const VelloraPanelSources& sources, bool withPorts) {
    int panelWidth = DEFAULT_WIDTH;
    // The builder's own notices go to standard output too, as the reader's do from the module.
    std::vector<std::string> notices = sources.readerNotices;
    std::string warning;
    for (size_t i = 0; i < controls.size(); ++i) {
        // From here on the clamped copy is used, so no widget sees the raw bounds.
        const VelloraControl control = velloraClampGeometry(controls[i], &warning);
        if (!warning.empty()) {
            std::cout << warning << std::endl;
            notices.push_back(warning);
        }
        const std::string& type = control.type;
        const int index = hostIndex[i];
        math::Vec corner(control.bounds[0], control.bounds[1]);
        if (type == "form") {
            // Reuses `warning`, which is fine because a clamping warning has already been stored
            // in `notices`.
            int width = velloraFormWidth(control, &warning);
            if (!warning.empty()) {
                std::cout << warning << std::endl;
                notices.push_back(warning);
            }
            // Children draw in the order they are added, so the form lies behind the controls that
            // follow it in the list.
            VelloraForm* form = new VelloraForm;
            form->box.pos = math::Vec(0, 0);
            form->box.size = math::Vec(width * UNITS_PER_MM, PANEL_HEIGHT);
            form->colour = control.colour;
            std::cout << std::endl << control.bounds[2] << std::endl;
            // With several form lines the last one decides the width.
            panelWidth = width;
            panel.addChild(form);
        } else if (type == "label") {
            panel.addChild(new VelloraLabel(control));
        } else if (type == "groupbox") {
            panel.addChild(new VelloraGroupbox(control));
        } else if (type == "image") {
            VelloraImage* image = new VelloraImage(control, sources.folder, sources.pictureFolders);
            if (!image->problem.empty()) {
                std::cout << image->problem << std::endl;
                notices.push_back(image->problem);
            }
            panel.addChild(image);
        } else if (type == "cvinput" || type == "cvoutput") {
            // A panel built without ports skips these controls entirely, but the remaining indices
            // are unaffected because they come from `hostIndex` and not from a count kept here.
            if (!withPorts || index < 0)
                continue;
            bool input = type == "cvinput";
            VelloraPort* port = new VelloraPort;
            port->box.pos = corner;
            port->module = module;
            port->type = velloraPortType(input);
            port->portId = index;
            if (input)
                panel.addInput(port);
            else
                panel.addOutput(port);
        } else if (type == "light") {
            if (index >= 0)
                panel.addChild(new VelloraLight(control, module, index));
        } else if (type == "screw") {
            VelloraScrew* screw = new VelloraScrew;
            screw->box.pos = corner;
            panel.addChild(screw);
        } else if (control.isParameter && index >= 0) {
            // A parameter of another type gets no widget here.
            if (type == "rslider")
                panel.addParam(new VelloraRotarySlider(control, module, index));
            else if (type == "button")
                panel.addParam(new VelloraButton(control, module, index));
            else if (type == "checkbox")
                panel.addParam(new VelloraCheckbox(control, module, index));
            else if (type == "combobox")
                panel.addParam(new VelloraCombobox(control, module, index));
        }
    }
    // Runs after the loop so that the notice covers all other widgets and the final panel width is
    // known. Without notices no widget is added. Several are joined as "first; second".
    if (!notices.empty()) {
        VelloraLimitsNotice* shown = new VelloraLimitsNotice;
        shown->box.size = math::Vec(panelWidth, PANEL_HEIGHT);
        shown->notice.heading = "Parts of this panel were left out or changed";
        for (size_t i = 0; i < notices.size(); ++i)
            shown->notice.detail += (i ? "; " : "") + notices[i];
        panel.addChild(shown);
    }
    return panelWidth;
}

int velloraAddControlWidgets(app::ModuleWidget& panel, const std::vector<VelloraControl>& controls,
                             engine::Module* module, const std::vector<int>& hostIndex,
                             const std::string& folder, bool withPorts) {
    // The other members keep their defaults, so this form passes on no reader notices of its own.
    VelloraPanelSources sources;
    sources.folder = folder;
    return velloraAddControlWidgets(panel, controls, module, hostIndex, sources, withPorts);
}
