#include "DeviceTextFixtures.h"

#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "platform/host/testing/PrivateFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace text::testing {

void usePrivateFonts()
{
    ASSERT_TRUE(platform::host::testing::usePrivateFonts());
}

void EngineTest::SetUp()
{
    usePrivateFonts();
    gc::HeapSettings settings;
    settings.hardLimit = 4096;
    gc::GCHeap::create(settings);
    player.engine = globals.context(&error);
    ASSERT_TRUE(player.engine) << error;
}

void EngineTest::TearDown()
{
    globals.stop();
    gc::GCHeap::destroy();
}

std::vector<EChar> run(const std::u16string& text)
{
    std::vector<EChar> chars;
    for (char16_t c : text)
        chars.push_back(EChar{uint16_t(c), {0, 0}});
    return chars;
}

namespace {

constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Calls visit(glyph outline in 26.6 pixels at the size, pen x in points) for each character of
// the text in Liberation Sans, loaded unhinted; answers the run's width in points.
template <typename Visit>
double walkFreeType(const std::u16string& text, double points, Visit visit)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, kLiberationSans, 0, &face), 0);
    EXPECT_EQ(FT_Set_Char_Size(face, 0, FT_F26Dot6(points * 64), 72, 72), 0);
    double pen = 0;
    for (char16_t c : text) {
        FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING);
        visit(face->glyph->outline, pen);
        pen += face->glyph->linearHoriAdvance / 65536.0;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return pen;
}

} // namespace

double freeTypeWidth(const std::u16string& text, double points)
{
    return walkFreeType(text, points, [](const FT_Outline&, double) {});
}

std::vector<int32_t> freeTypeInkBox(const std::u16string& text, double points, double x, double baseline)
{
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    walkFreeType(text, points, [&](const FT_Outline& outline, double pen) {
        if (outline.n_points == 0)
            return;
        FT_BBox box;
        FT_Outline_Get_CBox(&outline, &box);
        left = std::min(left, x + pen + box.xMin / 64.0);
        right = std::max(right, x + pen + box.xMax / 64.0);
        top = std::min(top, baseline - box.yMax / 64.0);
        bottom = std::max(bottom, baseline - box.yMin / 64.0);
    });
    return {int32_t(std::floor(left)), int32_t(std::floor(top)), int32_t(std::ceil(right)),
            int32_t(std::ceil(bottom))};
}

} // namespace text::testing
