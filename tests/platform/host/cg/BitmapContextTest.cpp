#include "platform/host/cg/BitmapContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace platform::cg {
namespace {

TEST(BitmapContextTest, LayoutsAndTheirBytes)
{
    std::vector<uint8_t> pixels(4 * 3 * 4, 0);
    EXPECT_FALSE(BitmapContext::create(pixels.data(), 4, 3, 8, 16, 1234)) << "unknown bitmap info";
    EXPECT_FALSE(BitmapContext::create(pixels.data(), 4, 3, 8, 12, BitmapContext::kInfoBGRX)) << "rows too short";
    EXPECT_FALSE(BitmapContext::create(pixels.data(), 4, 3, 5, 16, BitmapContext::kInfoBGRX)) << "8 bits a component";

    auto bgrx = BitmapContext::create(pixels.data(), 4, 3, 8, 16, BitmapContext::kInfoBGRX);
    ASSERT_TRUE(bgrx);
    bgrx->setFillColor(1, 0.5, 0, 1);
    bgrx->fillRect({0, 0, 1, 1});
    // y up: user (0, 0) is the bottom-left pixel, the last row in memory.
    const uint8_t expected[] = {0, 128, 255, 255};
    EXPECT_EQ(std::memcmp(pixels.data() + 2 * 16, expected, 4), 0);
    EXPECT_EQ(pixels[0], 0) << "the top row is untouched";

    std::vector<uint8_t> premultiplied(4, 0);
    auto bgra = BitmapContext::create(premultiplied.data(), 1, 1, 8, 4, BitmapContext::kInfoPremultipliedBGRA);
    ASSERT_TRUE(bgra);
    bgra->setFillColor(1, 0, 0, 0.5);
    bgra->fillRect({0, 0, 1, 1});
    EXPECT_EQ(premultiplied[2], 128);
    EXPECT_EQ(premultiplied[3], 128);

    std::vector<uint8_t> x555(2, 0);
    auto sixteen = BitmapContext::create(x555.data(), 1, 1, 5, 2, BitmapContext::kInfoX555);
    ASSERT_TRUE(sixteen);
    sixteen->setFillColor(1, 0, 1, 1);
    sixteen->fillRect({0, 0, 1, 1});
    EXPECT_EQ(x555[0] | x555[1] << 8, 0x7C1F);
}

TEST(BitmapContextTest, TransformsClipsAndStrokes)
{
    std::vector<uint8_t> pixels(10 * 10 * 4, 0);
    auto context = BitmapContext::create(pixels.data(), 10, 10, 8, 40, BitmapContext::kInfoBGRX);
    ASSERT_TRUE(context);
    auto painted = [&](int x, int row) { return pixels[size_t(row) * 40 + size_t(x) * 4 + 3] != 0; };
    context->saveGState();
    context->translateCTM(2, 0);
    context->scaleCTM(2, 2);
    context->clipToRect({0, 0, 2, 10});
    context->setFillColor(1, 1, 1, 1);
    context->fillRect({0, 0, 3, 1});
    context->restoreGState();
    // Device x 2..8 by the transform, cut to 2..6 by the clip; rows 8 and 9 (y 0..2 up).
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(painted(x, 9), x >= 2 && x < 6) << x;
    EXPECT_TRUE(painted(2, 8));
    EXPECT_FALSE(painted(2, 7));

    std::fill(pixels.begin(), pixels.end(), 0);
    context->setStrokeColor(0, 0, 0, 1);
    context->strokeRect({1, 1, 5, 5});
    EXPECT_TRUE(painted(1, 4)) << "top edge";
    EXPECT_TRUE(painted(5, 8)) << "bottom-right corner";
    EXPECT_FALSE(painted(3, 6)) << "inside stays";
    EXPECT_FALSE(painted(0, 4));
}

} // namespace
} // namespace platform::cg
