// svgDraw against a recording context: what it asks NanoVG to draw for a parsed picture.
#include <nanosvg.h>
#include <standin/DrawingRecorder.hpp>
#include <svg.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The windings are picked out of the commands in recorded order, so they can be compared as one
// list.
struct Drawn {
    std::vector<int> windings;
    std::vector<standin::DrawCommand> commands;
};

Drawn draw(const std::string& body) {
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>" + body +
                       "</svg>";
    // The parser works inside the buffer it is given, hence the writable string rather than a
    // literal. The pointer's deleter frees the image on every way out.
    std::unique_ptr<NSVGimage, decltype(&nsvgDelete)> image(nsvgParse(text.data(), "px", 75),
                                                            &nsvgDelete);
    NVGcontext* vg = standin::createRecordingContext();
    rack::svgDraw(vg, image.get());
    Drawn drawn;
    // Taken before the context is deleted below, since the tests read the commands after this
    // function returns.
    drawn.commands = standin::recordedCommands(vg);
    for (const standin::DrawCommand& c : drawn.commands)
        if (c.name == "pathWinding")
            drawn.windings.push_back(int(c.args.at(0)));
    standin::deleteRecordingContext(vg);
    return drawn;
}

// Returns the first command of that name, or null. The pointer leads into drawn, so the caller has
// to keep that object in a variable while using it.
const standin::DrawCommand* find(const Drawn& drawn, const char* name) {
    for (const standin::DrawCommand& c : drawn.commands)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Rack's rule: a ray from the outline's first point, past the top left corner of its bounds,
// crossing the other outlines an odd number of times makes a hole. Outlines come last first.
TEST(SvgDraw, HolesAreJudgedAsRackJudgesThem) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<int> windings;
    };
    // Windings are listed from the last outline to the first. In the island case the 10 to 20
    // square lies inside two others and is solid, the 5 to 25 square inside one and is a hole, and
    // the outermost inside none and is solid. Comparing whole vectors checks number and order
    // together.
    const Case cases[] = {
        {"square in a square", "<path d='M0 0H10V10H0Z M3 3H6V6H3Z'/>", {NVG_HOLE, NVG_SOLID}},
        {"side by side", "<path d='M0 0H4V4H0Z M6 0H10V4H6Z'/>", {NVG_SOLID, NVG_SOLID}},
        {"ring of arcs",
         "<path d='M20 10A10 10 0 1 1 0 10A10 10 0 1 1 20 10Z M15 10A5 5 0 1 1 5 10A5 5 0 1 1 15 "
         "10Z'/>",
         {NVG_HOLE, NVG_SOLID}},
        {"island in a hole",
         "<path d='M0 0H30V30H0Z M5 5H25V25H5Z M10 10H20V20H10Z'/>",
         {NVG_SOLID, NVG_HOLE, NVG_SOLID}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(draw(c.body).windings, c.windings);
    }
}

TEST(SvgDraw, GradientsAsRackDrawsThem) {
    Drawn radial = draw("<radialGradient id='r' gradientUnits='userSpaceOnUse' cx='10' cy='20' "
                        "r='5'><stop offset='0' stop-color='#fff'/><stop offset='1'/>"
                        "</radialGradient><circle cx='10' cy='20' r='5' fill='url(#r)'/>");
    const standin::DrawCommand* made = find(radial, "radialGradient");
    // Stops the test before the null pointer is used; the dump shows what was drawn instead. The
    // count check after it guards the indexing in the same way.
    ASSERT_NE(made, nullptr) << standin::dumpCommands(radial.commands);
    ASSERT_EQ(made->args.size(), 4u);
    EXPECT_NEAR(made->args[0], 10, 1e-4);
    EXPECT_NEAR(made->args[1], 20, 1e-4);
    EXPECT_FLOAT_EQ(made->args[2], 0);
    EXPECT_FLOAT_EQ(made->args[3], 160) << "from the centre out to 160, whatever the radius";

    Drawn linear = draw("<linearGradient id='l' gradientUnits='userSpaceOnUse' x1='10' y1='0' "
                        "x2='30' y2='0'><stop offset='0' stop-color='#fff'/><stop offset='1'/>"
                        "</linearGradient><rect width='40' height='5' fill='url(#l)'/>");
    made = find(linear, "linearGradient");
    ASSERT_NE(made, nullptr) << standin::dumpCommands(linear.commands);
    ASSERT_EQ(made->args.size(), 4u);
    // Start and end as x, y pairs. The rectangle spans 0 to 40, so 10 and 30 can only come from
    // the gradient's own coordinates, not from the shape's box.
    const float expected[] = {10, 0, 30, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(made->args[i], expected[i], 1e-4) << i;
}

} // namespace
