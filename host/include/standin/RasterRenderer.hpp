// Replays a recorded NanoVG drawing into a raster image with cairo, and reads and writes PNG.
#pragma once

#include <standin/DrawingRecorder.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct RasterImage {
    int width = 0;
    int height = 0;
    /** Row by row from the top, width × height pixels, each 0xAARRGGBB with red, green and blue
     * premultiplied by alpha (cairo's ARGB32). */
    std::vector<uint32_t> pixels;

    /** The colour at pixel (x, y), not premultiplied, components 0..1; transparent black outside
     * the image. */
    NVGcolor pixel(int x, int y) const;
};

/** Draws commands over background on a canvas of width × height drawing units, each unit scale
 * pixels wide: the image is ceil(width × scale) × ceil(height × scale) pixels. An image larger
 * than 32767 pixels either way, or a size or scale that is not positive, gives an empty image. */
RasterImage renderRecording(const std::vector<DrawCommand>& commands, int width, int height,
                            float scale, NVGcolor background);

/** Writes image as a PNG file. On failure returns false with a one-line message naming the file
 * in *error (when error is not null). */
bool writePng(const RasterImage& image, const std::string& path, std::string* error);

/** Reads a PNG file; an empty image, with a one-line message in *error, when it cannot. */
RasterImage readPng(const std::string& path, std::string* error);

} // namespace standin
