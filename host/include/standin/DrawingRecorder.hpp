// The stand-in's NanoVG context: it draws nothing itself but records every call, in order, with
// the drawing state that applies to it. Tests read the recording; the raster renderer
// (standin/RasterRenderer.hpp) replays it into an image.
#pragma once

#include <nanovg.h>

#include <string>
#include <vector>

namespace standin {

/** One laid-out row of text, in the coordinates the call used (before the transform). */
struct TextRow {
    std::string text;
    /** The left end of the row's pen line. */
    float x = 0.f;
    /** The baseline, after the vertical alignment. */
    float y = 0.f;
    /** The advance width of the row, letter spacing included, trailing spaces not. */
    float width = 0.f;
};

/** The drawing state of a context: what nvgSave pushes and nvgRestore pops. */
struct DrawState {
    /** Maps drawing coordinates to canvas coordinates: x' = a x + c y + e, y' = b x + d y + f. */
    float xform[6] = {1.f, 0.f, 0.f, 1.f, 0.f, 0.f};
    /** Fill and stroke paints with their xform already combined with the transform of the call
     * that set them (a plain colour is a paint whose inner and outer colours are equal). */
    NVGpaint fill;
    NVGpaint stroke;
    float strokeWidth = 1.f;
    float miterLimit = 10.f;
    int lineCap = NVG_BUTT;
    int lineJoin = NVG_MITER;
    float alpha = 1.f;
    int compositeOperation = NVG_SOURCE_OVER;
    /** The scissor rectangle: centred on the origin of scissorXform, half-extents scissorExtent;
     * no scissor when the extent is negative. */
    float scissorXform[6] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    float scissorExtent[2] = {-1.f, -1.f};
    /** A font id from nvgCreateFont, -1 for none. */
    int font = -1;
    float fontSize = 16.f;
    float fontBlur = 0.f;
    float letterSpacing = 0.f;
    float lineHeight = 1.f;
    int textAlign = NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE;

    DrawState();
};

/** One recorded call. */
struct DrawCommand {
    /** The call's name without "nvg", first letter lower case: "beginPath", "roundedRect",
     * "fillColor", "textBox", "arc", "save", "translate"... */
    std::string name;
    /** The numeric arguments in call order (integers such as arc's direction as floats). Calls that
     * return a number append it last: createFont, findFont, text, textBounds, textBreakLines. */
    std::vector<float> args;
    /** fillColor, strokeColor: the colour given. */
    NVGcolor colour;
    /** fillPaint, strokePaint, linearGradient, radialGradient: the paint given or made. */
    NVGpaint paint;
    /** text, textBox, textBounds, textBreakLines: the string; createFont: the file name;
     * fontFace, findFont: the font name. */
    std::string text;
    /** text, textBox: the rows drawn; empty when nothing is drawn (no usable font, empty text, a
     * text box without a horizontal alignment). */
    std::vector<TextRow> rows;
    /** The state after the call. */
    DrawState state;

    DrawCommand();
};

/** A new recording context with the default state. Delete it with deleteRecordingContext. */
NVGcontext* createRecordingContext();
void deleteRecordingContext(NVGcontext* ctx);

/** Every call made on ctx since it was created or last cleared, in order. */
const std::vector<DrawCommand>& recordedCommands(NVGcontext* ctx);
/** Forgets the recorded calls; the state stack stays as it is. */
void clearRecording(NVGcontext* ctx);
/** One readable line per recorded command, for test failure messages. */
std::string dumpRecording(NVGcontext* ctx);
std::string dumpCommands(const std::vector<DrawCommand>& commands);

} // namespace standin
