#pragma once

#include <common.hpp>
#include <math.hpp>

#include <GLFW/glfw3.h>
#include <nanosvg.h>
#include <nanovg.h>

/** The modifier that stands for "command" on every platform. */
#define RACK_MOD_CTRL GLFW_MOD_CONTROL
#define RACK_MOD_CTRL_NAME "Ctrl"
#define RACK_MOD_SHIFT_NAME "Shift"
#define RACK_MOD_ALT_NAME "Alt"
/** The modifiers that change how a drag or a key behaves. */
#define RACK_MOD_MASK (GLFW_MOD_SHIFT | GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER)

namespace rack {

/** A loaded font. */
struct Font {
    /** The NanoVG font id, valid in every drawing context; negative when loading failed. */
    int handle = -1;

    void loadFile(const std::string& filename, NVGcontext* vg);
    /** Loads through the window's cache. */
    static std::shared_ptr<Font> load(const std::string& filename);
};

/** A parsed SVG picture. */
struct Svg {
    /** Null when the file could not be read. Owned. */
    NSVGimage* handle = NULL;

    Svg() {}
    Svg(const Svg&) = delete;
    Svg& operator=(const Svg&) = delete;
    ~Svg();

    /** Parses in pixels at app::SVG_DPI (75) dots per inch, so that millimetres become panel
     * units. */
    void loadFile(const std::string& filename);
    /** Loads through the window's cache. */
    static std::shared_ptr<Svg> load(const std::string& filename);
};

DEPRECATED typedef Svg SVG;

/** The host's window: its drawing context and the fonts and pictures loaded for it. */
struct Window {
    /** The context widgets draw with. In the stand-in, a recording context
     * (standin/DrawingRecorder.hpp). Owned. */
    NVGcontext* vg = NULL;
    float pixelRatio = 1.f;
    int frame = 0;

    Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    /** The GLFW_MOD_* keys held down; none in the stand-in. */
    int getMods() { return 0; }

    /** Loads a font file once per file name; later calls share the same handle. */
    std::shared_ptr<Font> loadFont(const std::string& filename);
    /** Loads an SVG file once per file name; later calls share the same picture. */
    std::shared_ptr<Svg> loadSvg(const std::string& filename);

private:
    std::map<std::string, std::shared_ptr<Font>> fontCache;
    std::map<std::string, std::shared_ptr<Svg>> svgCache;
};

} // namespace rack
