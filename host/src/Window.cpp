/*
 * Loads fonts and SVG drawings once per file name and shares them. The static loaders go through
 * the window of the current APP, so that must exist first. The window looks in its cache and has
 * the new object read the file only on a miss.
 */
#include <app.hpp>
#include <app/common.hpp>
#include <logger.hpp>
#include <standin/DrawingRecorder.hpp>
#include <window.hpp>

namespace rack {

void Font::loadFile(const std::string& filename, NVGcontext* vg) {
    handle = nvgCreateFont(vg, filename.c_str(), filename.c_str());
    if (handle < 0)
        WARN("Failed to load font %s", filename.c_str());
}

std::shared_ptr<Font> Font::load(const std::string& filename) {
    return APP->window->loadFont(filename);
}

Svg::~Svg() {
    nsvgDelete(handle);
}

void Svg::loadFile(const std::string& filename) {
    // Frees the drawing of an earlier load, which the next line would otherwise leak.
    nsvgDelete(handle);
    handle = nsvgParseFromFile(filename.c_str(), "px", app::SVG_DPI);
    if (!handle)
        WARN("Failed to load SVG %s", filename.c_str());
}

std::shared_ptr<Svg> Svg::load(const std::string& filename) {
    return APP->window->loadSvg(filename);
}

Window::Window() : vg(standin::createRecordingContext()) {}

Window::~Window() {
    standin::deleteRecordingContext(vg);
}

std::shared_ptr<Font> Window::loadFont(const std::string& filename) {
    std::shared_ptr<Font>& font = fontCache[filename];
    // A failed load stays cached too, with its negative handle, so the same name is not tried
    // again.
    if (!font) {
        font = std::make_shared<Font>();
        font->loadFile(filename, vg);
    }
    return font;
}

std::shared_ptr<Svg> Window::loadSvg(const std::string& filename) {
    std::shared_ptr<Svg>& svg = svgCache[filename];
    if (!svg) {
        svg = std::make_shared<Svg>();
        svg->loadFile(filename);
    }
    return svg;
}

} // namespace rack
