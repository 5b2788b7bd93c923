// The stand-in's SVG reader set beside NanoSVG, the reader Rack v1.1.6 draws its panels with: the
// same files, read with the same units and resolution, must give the same shapes.
#include "SvgPicture.hpp"

#include <nanosvg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using svgcompare::Paint;
using svgcompare::Picture;
using svgcompare::Shape;

// The allowance is a fixed part plus a share of the larger magnitude, so small values are not held
// to a vanishing tolerance and large ones may drift in proportion. With 2e-3 and 1e-4, as used for
// points, two values around 100 may differ by about 0.012. The bound is inclusive, and a NaN on
// either side makes the comparison false, so it counts as a difference.
bool near(float a, float b, float absolute, float relative) {
    return std::fabs(a - b) <= absolute + relative * std::max(std::fabs(a), std::fabs(b));
}

// The first difference between two paints, or an empty string.
std::string paintDifference(const Paint& ours, const Paint& theirs) {
    // An empty stream means no difference so far. Each later gradient check tests for that first,
    // which keeps the report to one difference and fixes its opening words, the part
    // kKnownDifferences is matched on.
    std::ostringstream out;
    if (ours.type != theirs.type) {
        out << "type " << ours.type << " vs " << theirs.type;
    } else if (ours.type == NSVG_PAINT_COLOR && ours.colour != theirs.colour) {
        out << std::hex << "colour " << ours.colour << " vs " << theirs.colour;
    } else if (ours.type >= NSVG_PAINT_LINEAR_GRADIENT) {
        // Gradients are compared by their six transform coefficients. Around 1 the allowance is
        // about 0.0011, so 1 against 1.001 still passes.
        for (int i = 0; i < 6 && out.str().empty(); ++i)
            if (!near(ours.xform[i], theirs.xform[i], 1e-4f, 1e-3f))
                out << "xform[" << i << "] " << ours.xform[i] << " vs " << theirs.xform[i];
        if (out.str().empty() && ours.spread != theirs.spread)
            out << "spread " << ours.spread << " vs " << theirs.spread;
        if (out.str().empty() && ours.stops.size() != theirs.stops.size())
            out << ours.stops.size() << " stops vs " << theirs.stops.size();
        // A differing number of stops has already filled the stream, which stops this loop before
        // it starts. That is what makes it valid to index both lists with the same i.
        for (size_t i = 0; i < ours.stops.size() && out.str().empty(); ++i)
            if (ours.stops[i].colour != theirs.stops[i].colour ||
                !near(ours.stops[i].offset, theirs.stops[i].offset, 1e-6f, 0))
                out << std::hex << "stop " << i << " " << ours.stops[i].colour << "@"
                    << ours.stops[i].offset << " vs " << theirs.stops[i].colour << "@"
                    << theirs.stops[i].offset;
    }
    return out.str();
}

// The first difference between two shapes, or an empty string. Points may differ by float
// rounding: the two readers compute arcs and transforms in their own order.
std::string shapeDifference(const Shape& ours, const Shape& theirs) {
    // The order of the checks is part of the contract with kKnownDifferences: only the first
    // difference is returned, and its beginning decides which entry it matches. A shape that
    // differs in both fill and flags is reported as "fill: ...", so moving a check can leave a
    // known entry unmatched.
    std::ostringstream out;
    if (ours.id != theirs.id)
        return "id '" + ours.id + "' vs '" + theirs.id + "'";
    std::string paint = paintDifference(ours.fill, theirs.fill);
    if (!paint.empty())
        return "fill: " + paint;
    paint = paintDifference(ours.stroke, theirs.stroke);
    if (!paint.empty())
        return "stroke: " + paint;
    // From here the chain stops at the first mismatch. Counts of dashes and paths are settled in
    // it before any of their elements are read.
    if (!near(ours.opacity, theirs.opacity, 1e-6f, 0))
        out << "opacity " << ours.opacity << " vs " << theirs.opacity;
    else if (!near(ours.strokeWidth, theirs.strokeWidth, 1e-5f, 1e-4f))
        out << "stroke width " << ours.strokeWidth << " vs " << theirs.strokeWidth;
    else if (ours.flags != theirs.flags)
        out << "flags " << ours.flags << " vs " << theirs.flags;
    else if (ours.lineJoin != theirs.lineJoin || ours.lineCap != theirs.lineCap ||
             ours.fillRule != theirs.fillRule || ours.miterLimit != theirs.miterLimit)
        out << "join, cap, fill rule or miter limit";
    else if (ours.dashes.size() != theirs.dashes.size() ||
             !near(ours.dashOffset, theirs.dashOffset, 1e-5f, 1e-4f))
        out << ours.dashes.size() << " dashes from " << ours.dashOffset << " vs "
            << theirs.dashes.size() << " from " << theirs.dashOffset;
    else if (ours.paths.size() != theirs.paths.size())
        out << ours.paths.size() << " paths vs " << theirs.paths.size();
    // Runs only when the chain above found nothing, so both dash lists have the same length here.
    for (size_t i = 0; i < ours.dashes.size() && out.str().empty(); ++i)
        if (!near(ours.dashes[i], theirs.dashes[i], 1e-5f, 1e-4f))
            out << "dash " << i << " " << ours.dashes[i] << " vs " << theirs.dashes[i];
    if (!out.str().empty())
        return out.str();
    // The path counts are equal by now, because a mismatch has returned above.
    for (size_t p = 0; p < ours.paths.size(); ++p) {
        const auto& a = ours.paths[p];
        const auto& b = theirs.paths[p];
        if (a.closed != b.closed || a.pts.size() != b.pts.size()) {
            out << "path " << p << ": " << a.pts.size() / 2 << (a.closed ? " closed" : " open")
                << " points vs " << b.pts.size() / 2 << (b.closed ? " closed" : " open");
            return out.str();
        }
        // Points are stored flat as x, y, x, y, so the halves turn an index into a point number: i
        // = 5 is the y of point 2. The sizes were compared just before, so b.pts[i] exists.
        for (size_t i = 0; i < a.pts.size(); ++i)
            if (!near(a.pts[i], b.pts[i], 2e-3f, 1e-4f)) {
                out << "path " << p << " point " << i / 2 << ": " << a.pts[i] << " vs "
                    << b.pts[i];
                return out.str();
            }
    }
    // Bounds come last, so a moved point is reported as that point rather than as the box it
    // stretches.
    for (int i = 0; i < 4; ++i)
        if (!near(ours.bounds[i], theirs.bounds[i], 2e-3f, 1e-4f)) {
            out << "bounds[" << i << "] " << ours.bounds[i] << " vs " << theirs.bounds[i];
            return out.str();
        }
    return "";
}

// Where NanoSVG misreads SVG, the stand-in reads it as SVG means it: these shapes differ, and
// must go on differing in just this way (a fix on either side shows here).
struct KnownDifference {
    // Matched as a suffix, so an entry holds wherever the source tree or the icon folder lies.
    const char* file; // the end of its path
    // Counted from zero in reading order. Inserting a shape earlier in a fixture shifts the
    // entries for the shapes after it.
    size_t shape;
    // Must be a prefix of what shapeDifference returns: "fill: xform" covers a mismatch in
    // whichever of the six coefficients comes first.
    const char* difference; // how the difference report begins
    const char* why;
};
// The test remembers entries by their address in this array, and each one has to be met during the
// run. An entry whose file is not among sampleFiles would therefore fail the test.
const KnownDifference kKnownDifferences[] = {
    {"fixtures/panel-picture.svg", 1, "fill: xform",
     "bounding-box gradient coordinates written as fractions (x2='1'): NanoSVG takes them for "
     "user units, a gradient one unit long"},
    {"fixtures/panel-picture.svg", 2, "flags",
     "visibility='hidden': NanoSVG knows no visibility and draws the shape"},
    {"fixtures/svg-panel.svg", 3, "fill: xform",
     "bounding-box gradient coordinates written as fractions, as above"},
    {"Tango/scalable/actions/edit-cut.svg", 2, "fill: xform",
     "a gradient that names another through href inherits its gradientTransform; NanoSVG takes "
     "only the stops"},
    {"fixtures/svg-nanosvg-aspect.svg", 0, "stroke width",
     "without preserveAspectRatio a viewBox keeps its proportions (xMidYMid meet); NanoSVG "
     "stretches it"},
    {"fixtures/svg-nanosvg-faults.svg", 0, "fill: type",
     "a gradient defined after the shape that uses it: NanoSVG finds none"},
    {"fixtures/svg-nanosvg-faults.svg", 1, "fill: stop",
     "fill-opacity fades a gradient fill too; NanoSVG leaves the stops as they are"},
    {"fixtures/svg-nanosvg-faults.svg", 2, "opacity",
     "a group's opacity multiplies its children's; in NanoSVG the child's replaces it"},
    {"fixtures/svg-nanosvg-faults.svg", 3, "fill: colour",
     "rgba() colours; NanoSVG paints them grey"},
    {"fixtures/svg-nanosvg-faults.svg", 4, "fill: colour",
     "a colour that does not read leaves the inherited paint; NanoSVG paints it grey"},
    {"fixtures/svg-nanosvg-faults.svg", 5, "fill: colour",
     "a declaration in style outranks a presentation attribute; NanoSVG takes the last written"},
    {"fixtures/svg-nanosvg-faults.svg", 6, "fill: xform",
     "a bounding-box gradient on a shape that is not square: the gradient's cross axis follows "
     "the box, NanoSVG's stays square; its start, end and stops, all that Rack draws, agree"},
    {"fixtures/svg-nanosvg-faults.svg", 7, "fill: xform",
     "a bounding-box radial gradient on a shape that is not square: an ellipse, NanoSVG's a "
     "circle; its centre, all of its geometry that Rack draws, agrees"},
};

// The length test has to come first: with a shorter text the unsigned subtraction would wrap round
// and compare would throw.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Gives the first entry for which file, shape and prefix all fit, or null. Searching with rfind
// from position 0 looks at the very start only. An empty difference matches nothing, since each
// prefix in the table has text.
const KnownDifference* knownDifference(const std::string& file, size_t shape,
                                       const std::string& difference) {
    for (const KnownDifference& known : kKnownDifferences)
        if (endsWith(file, known.file) && known.shape == shape &&
            difference.rfind(known.difference, 0) == 0)
            return &known;
    return nullptr;
}

std::vector<std::string> sampleFiles() {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    // Takes the files directly inside one folder and does not descend, which is why the plugin's
    // res folder is listed separately below. A folder that cannot be opened throws.
    auto svgsIn = [&](const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".svg")
                found.push_back(entry.path().string());
        // Directory iteration has no promised order; sorting each folder's files keeps the printed
        // report the same from run to run.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    };
    // The panel art and the Demo's logo, the fixtures.
    svgsIn(fs::path(VELLORA_SOURCE_DIR) / "res");
    svgsIn(VELLORA_FIXTURES_DIR);
    svgsIn(fs::path(VELLORA_FIXTURES_DIR) / "host-plugin" / "res");
    // Icons that Debian's packages ship (scripts/setup.sh installs them): editors' output with
    // gradients, references between them, transforms, metadata, clip paths and masks.
    const char* icons[] = {
        "Tango/scalable/actions/edit-cut.svg",
        "Tango/scalable/apps/internet-web-browser.svg",
        "Tango/scalable/apps/utilities-terminal.svg",
        "Tango/scalable/devices/audio-card.svg",
        "Tango/scalable/emblems/emblem-favorite.svg",
        "Tango/scalable/mimetypes/audio-x-generic.svg",
        "Tango/scalable/places/user-home.svg",
        "Tango/scalable/status/weather-clear.svg",
        "Adwaita/scalable/actions/application-exit-rtl-symbolic.svg",
        "Adwaita/scalable/legacy/preferences-desktop-appearance-symbolic.svg",
        "Adwaita/scalable/legacy/preferences-system-parental-controls-symbolic.svg",
    };
    // These paths are added without looking at the disk; the test itself asserts that each file
    // exists.
    for (const char* icon : icons)
        files.push_back(std::string("/usr/share/icons/") + icon);
    return files;
}

TEST(SvgDifferential, ShapesMatchNanoSvg) {
#ifndef VELLORA_NANOSVG_REFERENCE
    // Returns from the test at once, so a build without the reference reports it as skipped rather
    // than passed.
    GTEST_SKIP() << "NanoSVG's source is not in the build (the Rack v1.1.6 bundle was not found "
                    "at configure time): the comparison with NanoSVG is skipped";
#else
    size_t total = 0, agreeing = 0;
    // Gathers the entries met across all files, for the check after the loop that none has gone
    // stale.
    std::vector<const KnownDifference*> seen;
    for (const std::string& file : sampleFiles()) {
        SCOPED_TRACE(file);
        // An assertion, not an expectation: a missing sample ends the whole test here, before the
        // totals and the known differences are looked at.
        ASSERT_TRUE(std::filesystem::exists(file)) << "sample file missing";
        Picture theirs;
        bool theyRead = svgcompare::readWithNanoSvg(file, "px", 75, theirs);
        NSVGimage* image = nsvgParseFromFile(file.c_str(), "px", 75);
        EXPECT_EQ(image != nullptr, theyRead);
        // The image may exist when only the other reader failed, so it is released on this way out
        // too.
        if (!image || !theyRead) {
            nsvgDelete(image);
            continue;
        }
        Picture ours = svgcompare::describe(*image);
        nsvgDelete(image);

        EXPECT_NEAR(ours.width, theirs.width, 1e-3f);
        EXPECT_NEAR(ours.height, theirs.height, 1e-3f);
        EXPECT_EQ(ours.shapes.size(), theirs.shapes.size());
        // A differing count has been reported above; the smaller one lets the shapes both sides
        // have still be compared without running past either list.
        size_t n = std::min(ours.shapes.size(), theirs.shapes.size());
        size_t same = 0;
        for (size_t i = 0; i < n; ++i) {
            std::string difference = shapeDifference(ours.shapes[i], theirs.shapes[i]);
            const KnownDifference* known = knownDifference(file, i, difference);
            if (difference.empty())
                ++same;
            else if (known)
                seen.push_back(known);
            else
                ADD_FAILURE() << "shape " << i << " (" << theirs.shapes[i].id
                              << "): " << difference;
        }
        std::printf("%-90s %zu of %zu shapes agree\n", file.c_str(), same,
                    theirs.shapes.size());
        // Known differences count towards the total but not as agreeing, so the last line can show
        // fewer agreeing shapes in a test that passes.
        total += theirs.shapes.size();
        agreeing += same;
    }
    std::printf("all files: %zu of %zu shapes agree\n", agreeing, total);
    // The loop variable must stay a reference: its address is looked up among the pointers in
    // seen, and a copy's address would never be found. An entry fails here both when the shapes
    // now agree and when they differ in a way that begins otherwise.
    for (const KnownDifference& known : kKnownDifferences) {
        bool found = std::find(seen.begin(), seen.end(), &known) != seen.end();
        EXPECT_TRUE(found) << known.file << " shape " << known.shape
                           << " no longer differs as written down: " << known.why;
        if (found)
            std::printf("known difference, %s shape %zu: %s\n", known.file, known.shape,
                        known.why);
    }
#endif
}

} // namespace
