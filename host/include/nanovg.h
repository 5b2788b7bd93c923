// The vector drawing interface the plug-in draws its panel with. Our stand-in records every call
// (see standin/DrawingRecorder.hpp) and can replay a recording into a raster image.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Drawing here works through a state and a path held by an opaque context that callers pass to
// nearly every call. Style, transform, scissor and font calls change the state, path calls add
// outlines, and nvgFill and nvgStroke paint the path with the state of that moment. Order
// therefore matters: set the paint and transform before the call that should use them. nvgSave and
// nvgRestore bracket temporary changes to the state; the path is not part of it.
typedef struct NVGcontext NVGcontext;

// Both views share the same four floats, so rgba[0] is r and rgba[3] is a. Brace initialisation
// needs three levels, for the struct, the union and the array: {{{1.f, 1.f, 1.f, 1.f}}}.
struct NVGcolor {
    union {
        float rgba[4];
        struct {
            float r, g, b, a;
        };
    };
};
typedef struct NVGcolor NVGcolor;

// A plain colour is also held as a paint, with innerColor equal to outerColor. DrawState
// initialises this struct by position, so reordering the fields would silently change its
// defaults.
struct NVGpaint {
    float xform[6];
    float extent[2];
    float radius;
    float feather;
    NVGcolor innerColor;
    NVGcolor outerColor;
    int image;
};
typedef struct NVGpaint NVGpaint;

enum NVGwinding {
    NVG_CCW = 1,
    NVG_CW = 2,
};

// Shares the values 1 and 2 with NVGwinding, so nvgPathWinding takes either: NVG_SOLID equals
// NVG_CCW and NVG_HOLE equals NVG_CW.
enum NVGsolidity {
    NVG_SOLID = 1,
    NVG_HOLE = 2,
};

// Caps and joins share this list, and NVG_ROUND serves as both. The joins do not match
// NSVGlineJoin: NVG_MITER is 4 but NSVG_JOIN_MITER is 0, so an SVG join has to be mapped, not
// cast.
enum NVGlineCap {
    NVG_BUTT,
    NVG_ROUND,
    NVG_SQUARE,
    NVG_BEVEL,
    NVG_MITER,
};

// Combine one horizontal and one vertical bit; the default, left and baseline, is 1 | 64 = 65.
// Giving only a vertical bit clears the horizontal one, and a text box then draws nothing.
enum NVGalign {
    NVG_ALIGN_LEFT = 1 << 0,
    NVG_ALIGN_CENTER = 1 << 1,
    NVG_ALIGN_RIGHT = 1 << 2,
    NVG_ALIGN_TOP = 1 << 3,
    NVG_ALIGN_MIDDLE = 1 << 4,
    NVG_ALIGN_BOTTOM = 1 << 5,
    NVG_ALIGN_BASELINE = 1 << 6,
};

enum NVGcompositeOperation {
    NVG_SOURCE_OVER,
    NVG_SOURCE_IN,
    NVG_SOURCE_OUT,
    NVG_ATOP,
    NVG_DESTINATION_OVER,
    NVG_DESTINATION_IN,
    NVG_DESTINATION_OUT,
    NVG_DESTINATION_ATOP,
    NVG_LIGHTER,
    NVG_COPY,
    NVG_XOR,
};

// The pointers point into the string that was broken into rows, so that string must outlive them.
struct NVGtextRow {
    const char* start;
    const char* end;
    const char* next;
    float width;
    float minx, maxx;
};
typedef struct NVGtextRow NVGtextRow;

// Frames and composition.
void nvgBeginFrame(NVGcontext* ctx, float windowWidth, float windowHeight, float devicePixelRatio);
void nvgCancelFrame(NVGcontext* ctx);
void nvgEndFrame(NVGcontext* ctx);
void nvgGlobalCompositeOperation(NVGcontext* ctx, int op);

// Colours; components are 0..255 for the unsigned char forms, 0..1 for the float forms.
NVGcolor nvgRGB(unsigned char r, unsigned char g, unsigned char b);
NVGcolor nvgRGBf(float r, float g, float b);
NVGcolor nvgRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
NVGcolor nvgRGBAf(float r, float g, float b, float a);
NVGcolor nvgLerpRGBA(NVGcolor c0, NVGcolor c1, float u);
NVGcolor nvgTransRGBA(NVGcolor c0, unsigned char a);
NVGcolor nvgTransRGBAf(NVGcolor c0, float a);

// State stack.
void nvgSave(NVGcontext* ctx);
void nvgRestore(NVGcontext* ctx);
void nvgReset(NVGcontext* ctx);

// Render styles.
void nvgStrokeColor(NVGcontext* ctx, NVGcolor color);
void nvgStrokePaint(NVGcontext* ctx, NVGpaint paint);
void nvgFillColor(NVGcontext* ctx, NVGcolor color);
// The paint is fixed in place by the transform current at this call; later transforms move the
// path but not the paint.
void nvgFillPaint(NVGcontext* ctx, NVGpaint paint);
void nvgMiterLimit(NVGcontext* ctx, float limit);
void nvgStrokeWidth(NVGcontext* ctx, float size);
void nvgLineCap(NVGcontext* ctx, int cap);
void nvgLineJoin(NVGcontext* ctx, int join);
void nvgGlobalAlpha(NVGcontext* ctx, float alpha);

// Transforms.
void nvgResetTransform(NVGcontext* ctx);
// Newer transforms apply to coordinates first: after nvgTranslate by 10 and nvgScale by 2, x = 3
// lands at 3 * 2 + 10 = 16; in the opposite order it lands at 26.
void nvgTransform(NVGcontext* ctx, float a, float b, float c, float d, float e, float f);
void nvgTranslate(NVGcontext* ctx, float x, float y);
void nvgRotate(NVGcontext* ctx, float angle);
void nvgScale(NVGcontext* ctx, float x, float y);
void nvgCurrentTransform(NVGcontext* ctx, float* xform);

// Paints.
NVGpaint nvgLinearGradient(NVGcontext* ctx, float sx, float sy, float ex, float ey, NVGcolor icol,
                           NVGcolor ocol);
NVGpaint nvgRadialGradient(NVGcontext* ctx, float cx, float cy, float inr, float outr,
                           NVGcolor icol, NVGcolor ocol);

// Scissoring, in the current transform.
void nvgScissor(NVGcontext* ctx, float x, float y, float w, float h);
void nvgIntersectScissor(NVGcontext* ctx, float x, float y, float w, float h);
void nvgResetScissor(NVGcontext* ctx);

// Paths. Angles are radians; y grows downward, so NVG_CW is clockwise on screen.
void nvgBeginPath(NVGcontext* ctx);
void nvgMoveTo(NVGcontext* ctx, float x, float y);
void nvgLineTo(NVGcontext* ctx, float x, float y);
void nvgBezierTo(NVGcontext* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y);
void nvgQuadTo(NVGcontext* ctx, float cx, float cy, float x, float y);
void nvgClosePath(NVGcontext* ctx);
void nvgPathWinding(NVGcontext* ctx, int dir);
void nvgArc(NVGcontext* ctx, float cx, float cy, float r, float a0, float a1, int dir);
void nvgRect(NVGcontext* ctx, float x, float y, float w, float h);
void nvgRoundedRect(NVGcontext* ctx, float x, float y, float w, float h, float r);
void nvgEllipse(NVGcontext* ctx, float cx, float cy, float rx, float ry);
void nvgCircle(NVGcontext* ctx, float cx, float cy, float r);
void nvgFill(NVGcontext* ctx);
void nvgStroke(NVGcontext* ctx);

// Text. Fonts are process-wide here: an id from nvgCreateFont is valid in every context.
int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename);
int nvgFindFont(NVGcontext* ctx, const char* name);
void nvgFontSize(NVGcontext* ctx, float size);
void nvgFontBlur(NVGcontext* ctx, float blur);
void nvgTextLetterSpacing(NVGcontext* ctx, float spacing);
void nvgTextLineHeight(NVGcontext* ctx, float lineHeight);
void nvgTextAlign(NVGcontext* ctx, int align);
void nvgFontFaceId(NVGcontext* ctx, int font);
void nvgFontFace(NVGcontext* ctx, const char* font);
float nvgText(NVGcontext* ctx, float x, float y, const char* string, const char* end);
void nvgTextBox(NVGcontext* ctx, float x, float y, float breakRowWidth, const char* string,
                const char* end);
float nvgTextBounds(NVGcontext* ctx, float x, float y, const char* string, const char* end,
                    float* bounds);
void nvgTextMetrics(NVGcontext* ctx, float* ascender, float* descender, float* lineh);
// Returns the number of rows filled, at most maxRows; to continue a longer text, call again from
// the last row's next.
int nvgTextBreakLines(NVGcontext* ctx, const char* string, const char* end, float breakRowWidth,
                      NVGtextRow* rows, int maxRows);

#ifdef __cplusplus
}
#endif
