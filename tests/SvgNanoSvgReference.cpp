// NanoSVG as Rack v1.1.6 builds it, taken from the Rack bundle at configure time into the build
// folder. It lives in a namespace of its own with C++ linkage, so that its names never meet the
// stand-in's reader, which the same test program links.
#include "SvgPicture.hpp"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace nanosvgreference {
#define NANOSVG_CPLUSPLUS
#define NANOSVG_IMPLEMENTATION
#define NANOSVG_ALL_COLOR_KEYWORDS
#include VELLORA_NANOSVG_REFERENCE
} // namespace nanosvgreference

namespace svgcompare {

bool readWithNanoSvg(const std::string& path, const char* units, float dpi, Picture& picture) {
    nanosvgreference::NSVGimage* image =
        nanosvgreference::nsvgParseFromFile(path.c_str(), units, dpi);
    if (!image)
        return false;
    picture = describe(*image);
    nanosvgreference::nsvgDelete(image);
    return true;
}

} // namespace svgcompare
