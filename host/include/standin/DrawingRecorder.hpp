// The stand-in's NanoVG context: it draws nothing itself but records every call, in order, with
// the drawing state that applies to it. Tests read the recording; the raster renderer
// (standin/RasterRenderer.hpp) replays it into an image.
#pragma once

#include <nanovg.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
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
    NVGpaint fill = {{1.f, 0.f, 0.f, 1.f, 0.f, 0.f}, {0.f, 0.f}, 0.f, 1.f, {{{1.f, 1.f, 1.f, 1.f}}},
                     {{{1.f, 1.f, 1.f, 1.f}}},       0};
    NVGpaint stroke = {
        {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}, {0.f, 0.f}, 0.f, 1.f, {{{0.f, 0.f, 0.f, 1.f}}},
        {{{0.f, 0.f, 0.f, 1.f}}},       0};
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
};

/** The name of a recorded call: a string with static storage, so recording copies a pointer
 * rather than building a string. Compares by content with C strings and std::string. */
class CommandName {
public:
    CommandName() = default;
    /** name must outlive every copy (the recorder passes string literals). */
    CommandName(const char* name) : name(name ? name : "") {}

    const char* c_str() const { return name; }
    operator std::string() const { return name; }

private:
    const char* name = "";
};

inline bool operator==(const CommandName& a, const CommandName& b) {
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}
inline bool operator==(const CommandName& a, const char* b) {
    return b != NULL && std::strcmp(a.c_str(), b) == 0;
}
inline bool operator==(const char* a, const CommandName& b) {
    return b == a;
}
inline bool operator==(const CommandName& a, const std::string& b) {
    return b == a.c_str();
}
inline bool operator==(const std::string& a, const CommandName& b) {
    return a == b.c_str();
}
inline bool operator!=(const CommandName& a, const CommandName& b) {
    return !(a == b);
}
inline bool operator!=(const CommandName& a, const char* b) {
    return !(a == b);
}
inline bool operator!=(const char* a, const CommandName& b) {
    return !(b == a);
}
inline bool operator!=(const CommandName& a, const std::string& b) {
    return !(a == b);
}
inline bool operator!=(const std::string& a, const CommandName& b) {
    return !(b == a);
}
inline std::ostream& operator<<(std::ostream& out, const CommandName& name) {
    return out << name.c_str();
}

/** The numeric arguments of one call, kept inside the command: no call has more than
 * CommandArgs::capacity, and recording a frame should not allocate for each of them. */
class CommandArgs {
public:
    static const std::size_t capacity = 8;
    typedef float value_type;
    typedef const float* iterator;
    typedef const float* const_iterator;

    CommandArgs() = default;
    /** Values beyond the capacity are dropped. */
    CommandArgs(std::initializer_list<float> list) {
        for (float v : list) {
            if (count == capacity)
                break;
            values[count++] = v;
        }
    }

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const float* data() const { return values; }
    const float* begin() const { return values; }
    const float* end() const { return values + count; }
    float operator[](std::size_t i) const { return values[i]; }
    float at(std::size_t i) const {
        if (i >= count)
            throw std::out_of_range("CommandArgs::at");
        return values[i];
    }
    std::vector<float> toVector() const { return std::vector<float>(begin(), end()); }

private:
    float values[capacity] = {};
    unsigned char count = 0;
};

inline bool operator==(const CommandArgs& a, const CommandArgs& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}
inline bool operator==(const CommandArgs& a, const std::vector<float>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}
inline bool operator==(const std::vector<float>& a, const CommandArgs& b) {
    return b == a;
}
inline bool operator!=(const CommandArgs& a, const CommandArgs& b) {
    return !(a == b);
}
inline bool operator!=(const CommandArgs& a, const std::vector<float>& b) {
    return !(a == b);
}
inline bool operator!=(const std::vector<float>& a, const CommandArgs& b) {
    return !(b == a);
}

/** One recorded call. */
struct DrawCommand {
    // The members that own memory come first, side by side: clearing a recording reads only them.
    /** text, textBox, textBounds, textBreakLines: the string; createFont: the file name;
     * fontFace, findFont: the font name. */
    std::string text;
    /** text, textBox: the rows drawn; empty when nothing is drawn (no usable font, empty text, a
     * text box without a horizontal alignment). */
    std::vector<TextRow> rows;
    /** The call's name without "nvg", first letter lower case: "beginPath", "roundedRect",
     * "fillColor", "textBox", "arc", "save", "translate"... */
    CommandName name;
    /** The numeric arguments in call order (integers such as arc's direction as floats). Calls that
     * return a number append it last: createFont, findFont, text, textBounds, textBreakLines. */
    CommandArgs args;
    /** fillColor, strokeColor: the colour given. */
    NVGcolor colour = {{{0.f, 0.f, 0.f, 0.f}}};
    /** fillPaint, strokePaint, linearGradient, radialGradient: the paint given or made. */
    NVGpaint paint = NVGpaint();
    /** The state after the call. */
    DrawState state;

    DrawCommand() = default;
    DrawCommand(CommandName name, std::initializer_list<float> args, const DrawState& state)
        : name(name), args(args), state(state) {}
};

/** A new recording context with the default state. Delete it with deleteRecordingContext. */
NVGcontext* createRecordingContext();
void deleteRecordingContext(NVGcontext* ctx);

/** Every call made on ctx since it was created or last cleared, in order. */
const std::vector<DrawCommand>& recordedCommands(NVGcontext* ctx);
/** Forgets the recorded calls; the state stack stays as it is. */
void clearRecording(NVGcontext* ctx);
/** The state that the next call on ctx starts from. */
const DrawState& currentState(NVGcontext* ctx);

/** Appends commands recorded earlier on a context whose state was then `drawnIn` as if they were
 * drawn again now: moved by the change from drawnIn's transform to the current one, their alpha
 * scaled alike, and clipped by the current scissor where they used drawnIn's. What a cached
 * picture (FramebufferWidget) shows; the current state does not change. */
void replayCommands(NVGcontext* ctx, const std::vector<DrawCommand>& commands,
                    const DrawState& drawnIn);

/** One readable line per recorded command, for test failure messages. */
std::string dumpRecording(NVGcontext* ctx);
std::string dumpCommands(const std::vector<DrawCommand>& commands);

} // namespace standin
