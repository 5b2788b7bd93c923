// Compares a panel as Rack drew it on the screen with our stand-in's drawing of the same panel.
//
//   real-rack-panel compare SCREEN.png PANEL.png X0 Y0 X1 Y1 CROP.png
//       Finds PANEL's top-left corner in SCREEN within [X0, X1] x [Y0, Y1], writes that part of
//       the screen to CROP.png and prints "X Y PERCENT MEAN": the share of the panel's pixels
//       whose largest channel difference exceeds 48 of 255, and the mean channel difference.
//   real-rack-panel region A.png B.png X Y W H
//       Prints the mean channel difference of two pictures inside one rectangle.
//
// Pixels are compared as drawn over black (cairo's premultiplied form), red, green and blue only.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr int kDifferenceThreshold = 48;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct Picture {
    Surface surface;
    int width = 0;
    int height = 0;
    int stride = 0;
    const unsigned char* data = nullptr;

    /// Channel c (0 red, 1 green, 2 blue) of pixel (x, y); the caller keeps inside the picture.
    int channel(int x, int y, int c) const {
        uint32_t pixel;
        std::copy_n(data + y * stride + x * 4, 4, reinterpret_cast<unsigned char*>(&pixel));
        return (pixel >> (16 - 8 * c)) & 0xff;
    }
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "real-rack-panel: %s\n", message.c_str());
    std::exit(1);
}

Picture load(const std::string& path) {
    Picture picture;
    picture.surface.reset(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(picture.surface.get()) != CAIRO_STATUS_SUCCESS)
        fail(path + ": " + cairo_status_to_string(cairo_surface_status(picture.surface.get())));
    cairo_surface_t* surface = picture.surface.get();
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24)
        fail(path + ": not an RGB picture");
    cairo_surface_flush(surface);
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    picture.stride = cairo_image_surface_get_stride(surface);
    picture.data = cairo_image_surface_get_data(surface);
    return picture;
}

int parseInt(const char* text) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 100000)
        fail(std::string("not a pixel position: ") + text);
    return static_cast<int>(value);
}

/// Sum of channel differences between the panel and the screen at offset (ox, oy), reading every
/// step-th pixel of the panel.
long long distance(const Picture& screen, const Picture& panel, int ox, int oy, int step) {
    long long sum = 0;
    for (int y = 0; y < panel.height; y += step)
        for (int x = 0; x < panel.width; x += step)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(screen.channel(ox + x, oy + y, c) - panel.channel(x, y, c));
    return sum;
}

/// The offset in the box where the panel matches the screen best: a coarse search on a sparse
/// grid of pixels, then every pixel near the best coarse match.
void locate(const Picture& screen, const Picture& panel, int x0, int y0, int x1, int y1, int& bestX,
            int& bestY) {
    x1 = std::min(x1, screen.width - panel.width);
    y1 = std::min(y1, screen.height - panel.height);
    if (x1 < x0 || y1 < y0)
        fail("the panel does not fit into the screen at the positions searched");
    long long best = std::numeric_limits<long long>::max();
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            long long d = distance(screen, panel, x, y, 5);
            if (d < best) {
                best = d;
                bestX = x;
                bestY = y;
            }
        }
    int coarseX = bestX, coarseY = bestY;
    best = std::numeric_limits<long long>::max();
    for (int y = std::max(y0, coarseY - 3); y <= std::min(y1, coarseY + 3); ++y)
        for (int x = std::max(x0, coarseX - 3); x <= std::min(x1, coarseX + 3); ++x) {
            long long d = distance(screen, panel, x, y, 1);
            if (d < best) {
                best = d;
                bestX = x;
                bestY = y;
            }
        }
}

void writeCrop(const Picture& screen, int ox, int oy, int width, int height,
               const std::string& path) {
    Surface crop(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo_t* cr = cairo_create(crop.get());
    cairo_set_source_surface(cr, screen.surface.get(), -ox, -oy);
    cairo_paint(cr);
    cairo_destroy(cr);
    if (cairo_surface_write_to_png(crop.get(), path.c_str()) != CAIRO_STATUS_SUCCESS)
        fail(path + ": could not be written");
}

int compare(char** argv) {
    Picture screen = load(argv[0]);
    Picture panel = load(argv[1]);
    int ox = 0, oy = 0;
    locate(screen, panel, parseInt(argv[2]), parseInt(argv[3]), parseInt(argv[4]),
           parseInt(argv[5]), ox, oy);
    writeCrop(screen, ox, oy, panel.width, panel.height, argv[6]);

    long long differing = 0, sum = 0;
    for (int y = 0; y < panel.height; ++y)
        for (int x = 0; x < panel.width; ++x) {
            int largest = 0;
            for (int c = 0; c < 3; ++c) {
                int d = std::abs(screen.channel(ox + x, oy + y, c) - panel.channel(x, y, c));
                largest = std::max(largest, d);
                sum += d;
            }
            if (largest > kDifferenceThreshold)
                ++differing;
        }
    double pixels = static_cast<double>(panel.width) * panel.height;
    std::printf("%d %d %.2f %.1f\n", ox, oy, 100.0 * differing / pixels, sum / (3.0 * pixels));
    return 0;
}

int region(char** argv) {
    Picture a = load(argv[0]);
    Picture b = load(argv[1]);
    int x0 = parseInt(argv[2]), y0 = parseInt(argv[3]);
    int width = parseInt(argv[4]), height = parseInt(argv[5]);
    if (width == 0 || height == 0 || x0 + width > std::min(a.width, b.width) ||
        y0 + height > std::min(a.height, b.height))
        fail("the rectangle is empty or lies outside the pictures");
    long long sum = 0;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(a.channel(x, y, c) - b.channel(x, y, c));
    std::printf("%.1f\n", sum / (3.0 * width * height));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "compare" && argc == 9)
        return compare(argv + 2);
    if (command == "region" && argc == 8)
        return region(argv + 2);
    std::fprintf(stderr,
                 "Usage: real-rack-panel compare SCREEN.png PANEL.png X0 Y0 X1 Y1 CROP.png\n"
                 "       real-rack-panel region A.png B.png X Y W H\n");
    return 2;
}
