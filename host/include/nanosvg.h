// SVG pictures as lists of shapes made of cubic Bézier paths. Our stand-in reads the files with
// expat; the data layout is the one plug-ins walk when they draw a picture themselves.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum NSVGpaintType {
    NSVG_PAINT_NONE = 0,
    NSVG_PAINT_COLOR = 1,
    NSVG_PAINT_LINEAR_GRADIENT = 2,
    NSVG_PAINT_RADIAL_GRADIENT = 3,
};

enum NSVGspreadType {
    NSVG_SPREAD_PAD = 0,
    NSVG_SPREAD_REFLECT = 1,
    NSVG_SPREAD_REPEAT = 2,
};

enum NSVGlineJoin {
    NSVG_JOIN_MITER = 0,
    NSVG_JOIN_ROUND = 1,
    NSVG_JOIN_BEVEL = 2,
};

enum NSVGlineCap {
    NSVG_CAP_BUTT = 0,
    NSVG_CAP_ROUND = 1,
    NSVG_CAP_SQUARE = 2,
};

enum NSVGfillRule {
    NSVG_FILLRULE_NONZERO = 0,
    NSVG_FILLRULE_EVENODD = 1,
};

enum NSVGflags {
    NSVG_FLAGS_VISIBLE = 0x01,
};

typedef struct NSVGgradientStop {
    unsigned int color;
    float offset;
} NSVGgradientStop;

typedef struct NSVGgradient {
    float xform[6];
    char spread;
    float fx, fy;
    int nstops;
    NSVGgradientStop stops[1]; // nstops entries: the struct is allocated with room for all
} NSVGgradient;

typedef struct NSVGpaint {
    char type; // NSVGpaintType
    union {
        unsigned int color; // red in the lowest byte, alpha in the highest
        NSVGgradient* gradient;
    };
} NSVGpaint;

typedef struct NSVGpath {
    float* pts;   // x, y pairs: a start point, then three points per cubic segment
    int npts;     // number of points, not of floats
    char closed;  // 1 when the path returns to its start
    float bounds[4]; // min x, min y, max x, max y
    struct NSVGpath* next;
} NSVGpath;

typedef struct NSVGshape {
    char id[64];
    NSVGpaint fill;
    NSVGpaint stroke;
    float opacity;
    float strokeWidth;
    float strokeDashOffset;
    float strokeDashArray[8];
    char strokeDashCount;
    char strokeLineJoin;
    char strokeLineCap;
    float miterLimit;
    char fillRule;
    unsigned char flags; // NSVGflags
    float bounds[4];
    NSVGpath* paths; // the shape's outlines, the last one in the file first
    struct NSVGshape* next;
} NSVGshape;

typedef struct NSVGimage {
    float width;  // in the units asked for
    float height;
    NSVGshape* shapes;
} NSVGimage;

// Reads an SVG file. Returns null when the file cannot be read; a file that holds no SVG document
// (an empty one, another kind of XML) gives a picture without shapes, and one that breaks off
// gives the shapes before the break.
// units is "px" (or "pt", "pc", "mm", "cm", "in"); dpi converts physical lengths.
NSVGimage* nsvgParseFromFile(const char* filename, const char* units, float dpi);

// Reads SVG text, as nsvgParseFromFile reads a file. The text is not modified.
NSVGimage* nsvgParse(char* input, const char* units, float dpi);

// A copy of one outline, on its own (next is null); release it with free() on pts and on it.
// Null for null.
NSVGpath* nsvgDuplicatePath(NSVGpath* p);

// Releases an image and everything it holds. Null is fine.
void nsvgDelete(NSVGimage* image);

#ifdef __cplusplus
}
#endif
