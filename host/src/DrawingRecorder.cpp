/*
 * Implements the NanoVG calls by recording them instead of rendering. A call that changes the
 * drawing state first updates the top of the context's state stack, then appends a command holding
 * its arguments and a copy of that state, so a fill or a text can be understood from its own
 * command. Text calls pass through the standin::text layout, and the two text drawing calls keep
 * the rows it produced. The recorded list can be dumped as text, or replayed under another
 * transform, scissor and alpha.
 */
#include "TextLayout.hpp"

#include <standin/DrawingRecorder.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

// As in NanoVG: saves beyond this depth are ignored.
const std::size_t maxStates = 32;

void setIdentity(float* t) {
    t[0] = 1.f;
    t[1] = 0.f;
    t[2] = 0.f;
    t[3] = 1.f;
    t[4] = 0.f;
    t[5] = 0.f;
}

// The six numbers map (x, y) to (a*x + c*y + e, b*x + d*y + f), the layout NanoVG uses; e and f
// are the shift.
void setAffine(float* t, float a, float b, float c, float d, float e, float f) {
    t[0] = a;
    t[1] = b;
    t[2] = c;
    t[3] = d;
    t[4] = e;
    t[5] = f;
}

/** outer = outer ∘ inner: points go through inner first. */
void composeInto(float* outer, const float* inner) {
    // All six results are computed before outer is written, because they need its old values. With
    // outer a scale by 2 and inner a shift by (3, 4), e is 2*3 = 6 and f is 2*4 = 8, so the point
    // (0, 0) lands on (6, 8).
    float a = outer[0] * inner[0] + outer[2] * inner[1];
    float b = outer[1] * inner[0] + outer[3] * inner[1];
    float c = outer[0] * inner[2] + outer[2] * inner[3];
    float d = outer[1] * inner[2] + outer[3] * inner[3];
    float e = outer[0] * inner[4] + outer[2] * inner[5] + outer[4];
    float f = outer[1] * inner[4] + outer[3] * inner[5] + outer[5];
    setAffine(outer, a, b, c, d, e, f);
}

/** The inverse of t; the identity when t cannot be inverted, as NanoVG does. */
void invert(const float* t, float* inverse) {
    // A scale of 0.0005 both ways has a determinant of 2.5e-7 and counts as not invertible. NaN
    // needs the separate isfinite test, since it compares false with any limit.
    double det = double(t[0]) * t[3] - double(t[2]) * t[1];
    if (!std::isfinite(det) || std::fabs(det) < 1e-6) {
        setIdentity(inverse);
        return;
    }
    double inv = 1.0 / det;
    setAffine(inverse, float(t[3] * inv), float(-t[1] * inv), float(-t[2] * inv), float(t[0] * inv),
              float((double(t[2]) * t[5] - double(t[3]) * t[4]) * inv),
              float((double(t[1]) * t[4] - double(t[0]) * t[5]) * inv));
}

// A flat colour is a gradient with the same colour at both ends. The gradient functions start from
// this paint and then set their own shape and outer colour.
NVGpaint colourPaint(NVGcolor colour) {
    NVGpaint paint;
    std::memset(&paint, 0, sizeof paint);
    setIdentity(paint.xform);
    paint.feather = 1.f;
    paint.innerColor = colour;
    paint.outerColor = colour;
    return paint;
}

// A null end means that string is zero-terminated. A null string, or an end that does not lie
// after the start, gives an empty text.
std::string textOf(const char* string, const char* end) {
    if (!string)
        return std::string();
    if (!end)
        end = string + std::strlen(string);
    return end > string ? std::string(string, end) : std::string();
}

} // namespace

struct NVGcontext {
    /** back() is the current state; never empty. */
    std::vector<standin::DrawState> states;
    std::vector<standin::DrawCommand> commands;

    // Starts with one default state, so that state() has an entry to return even before
    // nvgBeginFrame.
    NVGcontext() : states(1) {}

    standin::DrawState& state() { return states.back(); }

    /** The one place that appends a command; call it after the call has changed the state. */
    standin::DrawCommand& record(const char* name, std::initializer_list<float> args = {}) {
        commands.emplace_back(name, args, state());
        // The reference holds only until the next command is appended, as the vector may then move
        // its elements. Callers fill in colour, paint, text or rows straight away.
        return commands.back();
    }

    // Stores the rectangle as a transform to its centre plus half sizes: x = 10 and w = 20 give a
    // centre of 20 and a half width of 10. Negative sizes become 0, which still counts as a
    // scissor, because a negative extent is the mark for having none.
    void setScissor(float x, float y, float w, float h) {
        standin::DrawState& s = state();
        w = std::max(0.f, w);
        h = std::max(0.f, h);
        std::memcpy(s.scissorXform, s.xform, sizeof s.xform);
        float centre[6];
        setAffine(centre, 1.f, 0.f, 0.f, 1.f, x + w * 0.5f, y + h * 0.5f);
        composeInto(s.scissorXform, centre);
        s.scissorExtent[0] = w * 0.5f;
        s.scissorExtent[1] = h * 0.5f;
    }

    // Points go through the new transform first and then through the one already in force: after a
    // translate by (10, 0), a scale by 2 puts x = 3 at 10 + 2*3 = 16.
    void transform(float a, float b, float c, float d, float e, float f) {
        float t[6];
        setAffine(t, a, b, c, d, e, f);
        composeInto(state().xform, t);
    }
};

namespace standin {

NVGcontext* createRecordingContext() {
    return new NVGcontext;
}

void deleteRecordingContext(NVGcontext* ctx) {
    delete ctx;
}

// Returns the live list and not a copy: further drawing or clearing changes what the caller sees.
const std::vector<DrawCommand>& recordedCommands(NVGcontext* ctx) {
    return ctx->commands;
}

// Empties the commands only; the state stack, with its transforms and open saves, carries on.
void clearRecording(NVGcontext* ctx) {
    ctx->commands.clear();
}

const DrawState& currentState(NVGcontext* ctx) {
    return ctx->state();
}

// Repeats commands recorded under drawnIn as if they had been drawn under the present state, by
// undoing the old transform and applying the current one. Something placed at x = 15 under a shift
// of 10 sits 5 from its origin, so under a shift of 100 it lands at 105. The list passed in must
// not be the context's own, since the loop appends to that one.
void replayCommands(NVGcontext* ctx, const std::vector<DrawCommand>& commands,
                    const DrawState& drawnIn) {
    // Replaying leaves the state stack alone, so this reference stays valid: recorded saves and
    // restores are copied as commands and not carried out.
    const DrawState& now = ctx->state();
    float move[6];
    invert(drawnIn.xform, move);
    float current[6];
    std::memcpy(current, now.xform, sizeof current);
    composeInto(current, move);
    // Recorded alphas are absolute, so they are scaled by the ratio of the two states: recorded
    // under 0.5 and replayed under 0.25, an alpha of 0.4 becomes 0.2. When drawnIn has alpha 0
    // there is no ratio to take, and the recorded values stay.
    float alphaScale = drawnIn.alpha > 0.f ? now.alpha / drawnIn.alpha : 1.f;
    for (const DrawCommand& recorded : commands) {
        DrawCommand c = recorded;
        DrawState& s = c.state;
        float t[6];
        for (float* x : {s.xform, s.fill.xform, s.stroke.xform, c.paint.xform}) {
            // composeInto overwrites its left operand, so each product is built in t and current
            // stays intact for the next transform.
            std::memcpy(t, current, sizeof t);
            composeInto(t, x);
            std::memcpy(x, t, sizeof t);
        }
        // A scissor identical to the one in drawnIn is taken as inherited from outside the
        // recording, so the present outer scissor replaces it. This also covers the case where
        // neither had a scissor.
        bool parentScissor =
            std::memcmp(s.scissorXform, drawnIn.scissorXform, sizeof s.scissorXform) == 0 &&
            std::memcmp(s.scissorExtent, drawnIn.scissorExtent, sizeof s.scissorExtent) == 0;
        if (parentScissor) {
            std::memcpy(s.scissorXform, now.scissorXform, sizeof s.scissorXform);
            std::memcpy(s.scissorExtent, now.scissorExtent, sizeof s.scissorExtent);
        } else {
            // A scissor set during the recording moves along with the drawing. Its half sizes are
            // measured in its own coordinates, so the transform alone carries any scaling.
            std::memcpy(t, current, sizeof t);
            composeInto(t, s.scissorXform);
            std::memcpy(s.scissorXform, t, sizeof t);
        }
        s.alpha *= alphaScale;
        ctx->commands.push_back(c);
    }
}

namespace {

// The format must contain exactly one conversion for a double. Output beyond 63 characters is cut,
// far more than the short labels used here need.
void appendf(std::string* out, const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    *out += buffer;
}

void appendColour(std::string* out, const NVGcolor& c) {
    *out += "rgba(";
    for (int i = 0; i < 4; ++i) {
        appendf(out, "%g", c.rgba[i]);
        *out += i < 3 ? ", " : ")";
    }
}

// Escapes newlines so that a text cannot split its command over several lines of the dump, and
// quotes and backslashes so that its end stays clear.
void appendQuoted(std::string* out, const std::string& text) {
    *out += '"';
    for (char c : text) {
        if (c == '\n')
            *out += "\\n";
        else if (c == '"' || c == '\\')
            *out += std::string("\\") + c;
        else
            *out += c;
    }
    *out += '"';
}

// Must name each call that sets the colour field of its command, or that colour is missing from
// the dump.
bool hasColour(const standin::CommandName& name) {
    return name == "fillColor" || name == "strokeColor";
}

// The gradient calls count as well, because they store the paint they return.
bool hasPaint(const standin::CommandName& name) {
    return name == "fillPaint" || name == "strokePaint" || name == "linearGradient" ||
           name == "radialGradient";
}

} // namespace

// Writes one line per command: name, arguments, then colour or paint, text and laid out rows where
// there are some. A translate by (10, 5) reads "translate 10 5". The state is left out, and %g
// keeps six significant digits, so values that differ only beyond those look the same.
std::string dumpCommands(const std::vector<DrawCommand>& commands) {
    std::string out;
    for (const DrawCommand& command : commands) {
        out += command.name.c_str();
        for (float arg : command.args)
            appendf(&out, " %g", arg);
        if (hasColour(command.name)) {
            out += ' ';
            appendColour(&out, command.colour);
        }
        if (hasPaint(command.name)) {
            const NVGpaint& p = command.paint;
            out += " inner ";
            appendColour(&out, p.innerColor);
            out += " outer ";
            appendColour(&out, p.outerColor);
            out += " xform [";
            for (int i = 0; i < 6; ++i)
                appendf(&out, i ? " %g" : "%g", p.xform[i]);
            appendf(&out, "] extent [%g", p.extent[0]);
            appendf(&out, " %g]", p.extent[1]);
            appendf(&out, " radius %g", p.radius);
            appendf(&out, " feather %g", p.feather);
        }
        if (!command.text.empty()) {
            out += ' ';
            appendQuoted(&out, command.text);
        }
        for (const TextRow& row : command.rows) {
            out += " | ";
            appendQuoted(&out, row.text);
            appendf(&out, " at %g", row.x);
            appendf(&out, ",%g", row.y);
            appendf(&out, " width %g", row.width);
        }
        out += '\n';
    }
    return out;
}

std::string dumpRecording(NVGcontext* ctx) {
    return dumpCommands(ctx->commands);
}

} // namespace standin

using standin::DrawCommand;
using standin::DrawState;

// Drops saved states left from the previous frame but keeps the commands; clearRecording is what
// empties those.
void nvgBeginFrame(NVGcontext* ctx, float windowWidth, float windowHeight, float devicePixelRatio) {
    ctx->states.assign(1, DrawState());
    ctx->record("beginFrame", {windowWidth, windowHeight, devicePixelRatio});
}

void nvgCancelFrame(NVGcontext* ctx) {
    ctx->record("cancelFrame");
}

void nvgEndFrame(NVGcontext* ctx) {
    ctx->record("endFrame");
}

void nvgGlobalCompositeOperation(NVGcontext* ctx, int op) {
    ctx->state().compositeOperation = op;
    ctx->record("globalCompositeOperation", {float(op)});
}

// The stack starts with one state, so 31 nested saves fill it and the 32nd pushes nothing, though
// it is still recorded. Restores pop regardless, so nesting has to stay within the limit for pairs
// to match.
void nvgSave(NVGcontext* ctx) {
    if (ctx->states.size() < maxStates)
        ctx->states.push_back(ctx->state());
    ctx->record("save");
}

// The last state stays in place, so a surplus restore changes nothing. The command is recorded
// after the pop and carries the state that was brought back.
void nvgRestore(NVGcontext* ctx) {
    if (ctx->states.size() > 1)
        ctx->states.pop_back();
    ctx->record("restore");
}

// Only the current state returns to its defaults; the saved ones below it are untouched.
void nvgReset(NVGcontext* ctx) {
    ctx->state() = DrawState();
    ctx->record("reset");
}

// Needs no transform, unlike nvgStrokePaint: with one colour at both ends, the position of the
// paint does not matter.
void nvgStrokeColor(NVGcontext* ctx, NVGcolor color) {
    ctx->state().stroke = colourPaint(color);
    ctx->record("strokeColor").colour = color;
}

// The state gets the paint with the current transform applied, so later transforms do not move it.
// The command keeps the paint just as the caller passed it.
void nvgStrokePaint(NVGcontext* ctx, NVGpaint paint) {
    DrawState& s = ctx->state();
    s.stroke = paint;
    std::memcpy(s.stroke.xform, s.xform, sizeof s.xform);
    composeInto(s.stroke.xform, paint.xform);
    ctx->record("strokePaint").paint = paint;
}

void nvgFillColor(NVGcontext* ctx, NVGcolor color) {
    ctx->state().fill = colourPaint(color);
    ctx->record("fillColor").colour = color;
}

// Fixes the paint in place like nvgStrokePaint: a paint centred at x = 5, set under a shift of 10,
// has 15 in the state's fill and 5 in the command.
void nvgFillPaint(NVGcontext* ctx, NVGpaint paint) {
    DrawState& s = ctx->state();
    s.fill = paint;
    std::memcpy(s.fill.xform, s.xform, sizeof s.xform);
    composeInto(s.fill.xform, paint.xform);
    ctx->record("fillPaint").paint = paint;
}

void nvgMiterLimit(NVGcontext* ctx, float limit) {
    ctx->state().miterLimit = limit;
    ctx->record("miterLimit", {limit});
}

void nvgStrokeWidth(NVGcontext* ctx, float size) {
    ctx->state().strokeWidth = size;
    ctx->record("strokeWidth", {size});
}

void nvgLineCap(NVGcontext* ctx, int cap) {
    ctx->state().lineCap = cap;
    ctx->record("lineCap", {float(cap)});
}

void nvgLineJoin(NVGcontext* ctx, int join) {
    ctx->state().lineJoin = join;
    ctx->record("lineJoin", {float(join)});
}

// Replaces the alpha instead of multiplying it with the earlier one; a caller that wants to fade
// further must do the product itself.
void nvgGlobalAlpha(NVGcontext* ctx, float alpha) {
    ctx->state().alpha = alpha;
    ctx->record("globalAlpha", {alpha});
}

// Also discards transforms inherited from outer saves. A scissor or paint set earlier keeps its
// place, as its transform was fixed when it was set.
void nvgResetTransform(NVGcontext* ctx) {
    setIdentity(ctx->state().xform);
    ctx->record("resetTransform");
}

void nvgTransform(NVGcontext* ctx, float a, float b, float c, float d, float e, float f) {
    ctx->transform(a, b, c, d, e, f);
    ctx->record("transform", {a, b, c, d, e, f});
}

void nvgTranslate(NVGcontext* ctx, float x, float y) {
    ctx->transform(1.f, 0.f, 0.f, 1.f, x, y);
    ctx->record("translate", {x, y});
}

// The angle is in radians. A quarter turn sends (1, 0) to (0, 1), which is clockwise on a screen
// where y grows downwards.
void nvgRotate(NVGcontext* ctx, float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    ctx->transform(c, s, -s, c, 0.f, 0.f);
    ctx->record("rotate", {angle});
}

void nvgScale(NVGcontext* ctx, float x, float y) {
    ctx->transform(x, 0.f, 0.f, y, 0.f, 0.f);
    ctx->record("scale", {x, y});
}

// The query is recorded too, with the matrix as its arguments; a null xform skips only the
// copying.
void nvgCurrentTransform(NVGcontext* ctx, float* xform) {
    const float* t = ctx->state().xform;
    if (xform)
        std::memcpy(xform, t, 6 * sizeof(float));
    ctx->record("currentTransform", {t[0], t[1], t[2], t[3], t[4], t[5]});
}

NVGpaint nvgLinearGradient(NVGcontext* ctx, float sx, float sy, float ex, float ey, NVGcolor icol,
                           NVGcolor ocol) {
    // A box far wider than long whose near edge sits at the start point: the colour ramps
    // across its far edge, from the start to the end point.
    const float large = 1e5f;
    float dx = ex - sx;
    float dy = ey - sy;
    float length = std::sqrt(dx * dx + dy * dy);
    // Points closer than this give no usable direction and could lead to a division by zero, so
    // the gradient then points straight down.
    if (length > 1e-4f) {
        dx /= length;
        dy /= length;
    } else {
        dx = 0.f;
        dy = 1.f;
    }
    NVGpaint paint = colourPaint(icol);
    // The box's own y axis follows the gradient, and its centre lies far behind the start. From
    // (0, 0) to (100, 0) the centre is at x = -100000 and the half length is 100050, which puts
    // the far edge at x = 50; a feather of 100 then spreads the colours from 0 to 100.
    setAffine(paint.xform, dy, -dx, dx, dy, sx - dx * large, sy - dy * large);
    paint.extent[0] = large;
    paint.extent[1] = large + length * 0.5f;
    paint.radius = 0.f;
    // At least 1, so that a very short gradient still has a width to blend over.
    paint.feather = std::max(1.f, length);
    paint.outerColor = ocol;
    // Creating a gradient changes no state. It takes effect once passed to nvgFillPaint or
    // nvgStrokePaint, which apply the transform in force at that time.
    ctx->record("linearGradient", {sx, sy, ex, ey}).paint = paint;
    return paint;
}

NVGpaint nvgRadialGradient(NVGcontext* ctx, float cx, float cy, float inr, float outr,
                           NVGcolor icol, NVGcolor ocol) {
    // A circle of the mean radius feathered over the distance between the two radii.
    float radius = (inr + outr) * 0.5f;
    // Radii of 20 and 60 give a circle of radius 40 with a feather of 40, so the colours blend
    // from 20 to 60.
    NVGpaint paint = colourPaint(icol);
    paint.xform[4] = cx;
    paint.xform[5] = cy;
    paint.extent[0] = radius;
    paint.extent[1] = radius;
    paint.radius = radius;
    paint.feather = std::max(1.f, outr - inr);
    paint.outerColor = ocol;
    ctx->record("radialGradient", {cx, cy, inr, outr}).paint = paint;
    return paint;
}

void nvgScissor(NVGcontext* ctx, float x, float y, float w, float h) {
    ctx->setScissor(x, y, w, h);
    ctx->record("scissor", {x, y, w, h});
}

void nvgIntersectScissor(NVGcontext* ctx, float x, float y, float w, float h) {
    DrawState& s = ctx->state();
    // A negative extent means that no scissor is set, so there is nothing to intersect and the
    // rectangle is used as it is.
    if (s.scissorExtent[0] < 0.f) {
        ctx->setScissor(x, y, w, h);
    } else {
        // The old scissor's bounding box in the current coordinates, intersected with the rect.
        float old[6];
        // After these two steps old maps the old scissor's own box into the current coordinates,
        // where x, y, w and h are given.
        invert(s.xform, old);
        composeInto(old, s.scissorXform);
        float ex = s.scissorExtent[0];
        float ey = s.scissorExtent[1];
        // Each half side adds its absolute share along x and y. Half sizes of 10 and 5 under a
        // quarter turn give halfW = 5 and halfH = 10. At slanted angles the bounding box is larger
        // than the old scissor, so the result can let through more than the exact overlap.
        float halfW = ex * std::fabs(old[0]) + ey * std::fabs(old[2]);
        float halfH = ex * std::fabs(old[1]) + ey * std::fabs(old[3]);
        float left = std::max(old[4] - halfW, x);
        float top = std::max(old[5] - halfH, y);
        float right = std::min(old[4] + halfW, x + w);
        float bottom = std::min(old[5] + halfH, y + h);
        // Rectangles that do not meet, say left = 50 and right = 30, give a width of 0: an empty
        // scissor, not the negative extent that would mean none.
        ctx->setScissor(left, top, std::max(0.f, right - left), std::max(0.f, bottom - top));
    }
    ctx->record("intersectScissor", {x, y, w, h});
}

// Restores the negative extents that nvgIntersectScissor reads as no scissor.
void nvgResetScissor(NVGcontext* ctx) {
    DrawState& s = ctx->state();
    std::memset(s.scissorXform, 0, sizeof s.scissorXform);
    s.scissorExtent[0] = -1.f;
    s.scissorExtent[1] = -1.f;
    ctx->record("resetScissor");
}

// The path calls record their arguments in local coordinates and build no path; the transform in
// each command's state tells where the points lie.
void nvgBeginPath(NVGcontext* ctx) {
    ctx->record("beginPath");
}

void nvgMoveTo(NVGcontext* ctx, float x, float y) {
    ctx->record("moveTo", {x, y});
}

void nvgLineTo(NVGcontext* ctx, float x, float y) {
    ctx->record("lineTo", {x, y});
}

void nvgBezierTo(NVGcontext* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y) {
    ctx->record("bezierTo", {c1x, c1y, c2x, c2y, x, y});
}

void nvgQuadTo(NVGcontext* ctx, float cx, float cy, float x, float y) {
    ctx->record("quadTo", {cx, cy, x, y});
}

void nvgClosePath(NVGcontext* ctx) {
    ctx->record("closePath");
}

void nvgPathWinding(NVGcontext* ctx, int dir) {
    ctx->record("pathWinding", {float(dir)});
}

void nvgArc(NVGcontext* ctx, float cx, float cy, float r, float a0, float a1, int dir) {
    ctx->record("arc", {cx, cy, r, a0, a1, float(dir)});
}

void nvgRect(NVGcontext* ctx, float x, float y, float w, float h) {
    ctx->record("rect", {x, y, w, h});
}

void nvgRoundedRect(NVGcontext* ctx, float x, float y, float w, float h, float r) {
    ctx->record("roundedRect", {x, y, w, h, r});
}

void nvgEllipse(NVGcontext* ctx, float cx, float cy, float rx, float ry) {
    ctx->record("ellipse", {cx, cy, rx, ry});
}

void nvgCircle(NVGcontext* ctx, float cx, float cy, float r) {
    ctx->record("circle", {cx, cy, r});
}

// Holds no shape itself: that comes from the path commands since the last beginPath, while the
// paint, alpha and scissor are in this command's state.
void nvgFill(NVGcontext* ctx) {
    ctx->record("fill");
}

void nvgStroke(NVGcontext* ctx) {
    ctx->record("stroke");
}

// Loading a font does not select it; nvgFontFaceId or nvgFontFace does that. The id is recorded as
// the argument and the file name as the text.
int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename) {
    std::string file = filename ? filename : "";
    int font = standin::text::createFont(name ? name : "", file);
    ctx->record("createFont", {float(font)}).text = std::move(file);
    return font;
}

int nvgFindFont(NVGcontext* ctx, const char* name) {
    std::string fontName = name ? name : "";
    int font = standin::text::findFont(fontName);
    ctx->record("findFont", {float(font)}).text = std::move(fontName);
    return font;
}

void nvgFontSize(NVGcontext* ctx, float size) {
    ctx->state().fontSize = size;
    ctx->record("fontSize", {size});
}

void nvgFontBlur(NVGcontext* ctx, float blur) {
    ctx->state().fontBlur = blur;
    ctx->record("fontBlur", {blur});
}

void nvgTextLetterSpacing(NVGcontext* ctx, float spacing) {
    ctx->state().letterSpacing = spacing;
    ctx->record("textLetterSpacing", {spacing});
}

void nvgTextLineHeight(NVGcontext* ctx, float lineHeight) {
    ctx->state().lineHeight = lineHeight;
    ctx->record("textLineHeight", {lineHeight});
}

void nvgTextAlign(NVGcontext* ctx, int align) {
    ctx->state().textAlign = align;
    ctx->record("textAlign", {float(align)});
}

void nvgFontFaceId(NVGcontext* ctx, int font) {
    ctx->state().font = font;
    ctx->record("fontFaceId", {float(font)});
}

// Whatever findFont returns becomes the current font, so a failed lookup also replaces the earlier
// choice. The id is kept in the command's state and not among its arguments.
void nvgFontFace(NVGcontext* ctx, const char* font) {
    std::string name = font ? font : "";
    ctx->state().font = standin::text::findFont(name);
    ctx->record("fontFace").text = std::move(name);
}

float nvgText(NVGcontext* ctx, float x, float y, const char* string, const char* end) {
    std::string text = textOf(string, end);
    const standin::DrawState& state = ctx->state();
    standin::text::Laid laid =
        standin::text::layoutText(standin::text::styleOf(state), standin::text::fontScale(state.xform),
                                  x, y, text.data(), text.data() + text.size());
    // The advance is the right end of the first row: a row at x = 10 with width 35 gives 45.
    // Without rows it is x itself, so text that follows starts at the same place.
    float advance = laid.rows.empty() ? x : laid.rows.front().x + laid.rows.front().width;
    DrawCommand& command = ctx->record("text", {x, y, advance});
    // Moved only now, because the layout above reads the characters through pointers into text.
    command.text = std::move(text);
    command.rows = std::move(laid.rows);
    return advance;
}

void nvgTextBox(NVGcontext* ctx, float x, float y, float breakRowWidth, const char* string,
                const char* end) {
    std::string text = textOf(string, end);
    const standin::DrawState& state = ctx->state();
    standin::text::Laid laid = standin::text::layoutTextBox(
        standin::text::styleOf(state), standin::text::fontScale(state.xform), x, y, breakRowWidth,
        text.data(), text.data() + text.size());
    // Keeps the whole text beside its rows, so a dump shows both the input and where it was
    // broken.
    DrawCommand& command = ctx->record("textBox", {x, y, breakRowWidth});
    command.rows = std::move(laid.rows);
    command.text = std::move(text);
}

float nvgTextBounds(NVGcontext* ctx, float x, float y, const char* string, const char* end,
                    float* bounds) {
    std::string text = textOf(string, end);
    const standin::DrawState& state = ctx->state();
    float advance = standin::text::textBounds(standin::text::styleOf(state),
                                              standin::text::fontScale(state.xform), x, y,
                                              text.data(), text.data() + text.size(), bounds);
    // Measuring draws nothing but is recorded as well, with its result, so the list shows it in
    // order among the drawing calls.
    ctx->record("textBounds", {x, y, advance}).text = std::move(text);
    return advance;
}

void nvgTextMetrics(NVGcontext* ctx, float* ascender, float* descender, float* lineh) {
    standin::text::VerticalMetrics metrics;
    const standin::DrawState& state = ctx->state();
    // When no metrics can be had, the caller's variables keep their values. Each of the three
    // pointers may be null.
    if (standin::text::verticalMetrics(standin::text::styleOf(state),
                                       standin::text::fontScale(state.xform), &metrics)) {
        if (ascender)
            *ascender = metrics.ascender;
        if (descender)
            *descender = metrics.descender;
        if (lineh)
            *lineh = metrics.lineHeight;
    }
    ctx->record("textMetrics", {metrics.ascender, metrics.descender, metrics.lineHeight});
}

int nvgTextBreakLines(NVGcontext* ctx, const char* string, const char* end, float breakRowWidth,
                      NVGtextRow* rows, int maxRows) {
    std::string text = textOf(string, end);
    int count = 0;
    // Without a string or room for rows nothing is broken up, and the call is recorded with a
    // count of 0.
    if (string && rows && maxRows > 0) {
        const standin::DrawState& state = ctx->state();
        for (const standin::text::Line& line : standin::text::breakLines(
                 standin::text::styleOf(state), standin::text::fontScale(state.xform), text.data(),
                 text.data() + text.size(), breakRowWidth, std::size_t(maxRows))) {
            // Staying within the caller's array relies on breakLines keeping to the maxRows limit
            // it is given.
            NVGtextRow& row = rows[count++];
            // The offsets were found in the copy but fit the caller's string, as both start at the
            // same character. The rows thus point into the caller's memory and last only as long
            // as it does; a caller with more text goes on from the last row's next.
            row.start = string + line.start;
            row.end = string + line.end;
            row.next = string + line.next;
            row.width = line.width;
            row.minx = line.minX;
            row.maxx = line.maxX;
        }
    }
    ctx->record("textBreakLines", {breakRowWidth, float(maxRows), float(count)}).text =
        std::move(text);
    return count;
}
