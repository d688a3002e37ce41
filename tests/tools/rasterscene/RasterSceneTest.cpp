#include "render/soft/raster/BitmapSurface.h"
#include "tools/rasterscene/RasterScene.h"

#include <gtest/gtest.h>

namespace {

TEST(RasterSceneTest, PaintsShapesStrokesAndGroups)
{
    std::string error;
    auto surface = rasterscene::renderScene(R"(
size 40 20
factor 4
background ffffff
solid ff0000ff
rect 0 0 10 10          # red square
matrix 1 0 0 1 20 0
solid 0000ff80
rect 0 0 10 10          # translucent blue, moved right
identity
group multiply
solid 808080ff
rect 0 10 40 10
endgroup
stroke 2 00ff00ff
line 30 2 38 2
)",
                                            error);
    ASSERT_TRUE(surface) << error;
    EXPECT_EQ(surface->pixel(5, 5), 0xffff0000u);
    EXPECT_EQ(surface->pixel(25, 5), 0xff7f7fffu);
    EXPECT_EQ(surface->pixel(5, 15), 0xff808080u) << "grey multiplied over white";
    EXPECT_EQ(surface->pixel(34, 2), 0xff00ff00u);
    EXPECT_EQ(surface->pixel(15, 5), 0xffffffffu);
}

TEST(RasterSceneTest, ReportsTheBadLine)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"size 10 10\nrect 1 2 3\n", "line 2: rect X Y W H"},
        {"wobble\n", "line 1: unknown command wobble"},
        {"group multiply\nrect 0 0 1 1\n", "a group is not ended"},
        {"size 0 5\n", "line 1: size W H (1..8192) comes before any drawing"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(rasterscene::renderScene(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
