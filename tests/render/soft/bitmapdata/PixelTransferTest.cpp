#include "BitmapDataFixture.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/raster/BitmapSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace render {
namespace {

using display::SPOINT;
using display::SRECT;

class PixelTransferTest : public ::testing::Test, public testing::BitmapDataFixture {};

TEST_F(PixelTransferTest, ThresholdComparesStoredWordsUnderTheMask)
{
    struct Case {
        int32_t operation;
        uint32_t threshold, mask;
        int32_t passed;
    };
    // Four opaque pixels with red 0x10, 0x20, 0x30, 0x40.
    const Case cases[] = {
        {0, 0x00300000, 0x00FF0000, 2}, {1, 0x00300000, 0x00FF0000, 1}, {2, 0x00300000, 0x00FF0000, 1},
        {3, 0x00300000, 0x00FF0000, 3}, {4, 0x00300000, 0x00FF0000, 3}, {5, 0x00300000, 0x00FF0000, 2},
        {2, 0x12345678, 0, 4},          {6, 0, 0, 0},                   {-1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PlayerBitmapData& source = make(4, 1, false, 0);
        for (int32_t x = 0; x < 4; ++x)
            source.setPixel32(x, 0, uint32_t(x + 1) << 20);
        PlayerBitmapData& destination = make(4, 1, false, 0x0000FF);
        EXPECT_EQ(PlayerBitmapData::threshold(source, destination, SRECT{0, 4, 0, 1}, SPOINT{0, 0}, c.threshold,
                                              0xFFABCDEF, c.mask, c.operation, true),
                  c.passed)
            << c.operation;
        int32_t marked = 0;
        for (int32_t x = 0; x < 4; ++x)
            marked += destination.pixelRow(0)[x] == 0xFFABCDEF;
        EXPECT_EQ(marked, c.passed);
    }
    // Transparent data: red 255 at alpha 128 is stored (and compared) as red 128.
    PlayerBitmapData& transparent = make(1, 1, true, 0x80FF0000);
    PlayerBitmapData& target = make(1, 1, true, 0);
    EXPECT_EQ(PlayerBitmapData::threshold(transparent, target, SRECT{0, 1, 0, 1}, SPOINT{0, 0}, 0x00800000, 1,
                                          0x00FF0000, 2, false),
              1);
    // Clipped to nothing, or without a lockable surface: no effect.
    EXPECT_EQ(PlayerBitmapData::threshold(transparent, target, SRECT{0, 1, 0, 1}, SPOINT{1, 0}, 0, 1, 0, 2, false), 0);
    target.surface()->failLocks(true);
    EXPECT_EQ(PlayerBitmapData::threshold(transparent, target, SRECT{0, 1, 0, 1}, SPOINT{0, 0}, 0, 1, 0, 2, false), 0);
}

TEST_F(PixelTransferTest, PaletteMapAddsTableEntriesWithWrapAround)
{
    PlayerBitmapData& source = make(2, 1, false, 0x123456);
    PlayerBitmapData& destination = make(2, 1, true, 0);
    uint32_t red[256];
    for (uint32_t& entry : red)
        entry = 0x01000000;
    PlayerBitmapData::paletteMap(source, source, SRECT{0, 2, 0, 1}, SPOINT{0, 0}, red, nullptr, nullptr, nullptr);
    // Alpha 0xFF + 1 wraps to 0: an opaque bitmap stores alpha 0xFF again, red cleared.
    EXPECT_EQ(source.pixelRow(0)[0], 0xFF003456u);
    PlayerBitmapData::paletteMap(source, destination, SRECT{0, 2, 0, 1}, SPOINT{1, 0}, red, nullptr, nullptr, nullptr);
    EXPECT_EQ(destination.pixelRow(0)[1], 0u);
    EXPECT_EQ(destination.pixelRow(0)[0], 0u);
}

TEST_F(PixelTransferTest, MergeMultipliersMixSourceAndDestination)
{
    for (int32_t m : {256, 0, 128}) {
        PlayerBitmapData& source = make(1, 1, false, 0x204060);
        PlayerBitmapData& destination = make(1, 1, false, 0xA0C0E0);
        PlayerBitmapData::merge(destination, source, SRECT{0, 1, 0, 1}, SPOINT{0, 0}, m, m, m, m);
        const uint32_t expected = m == 256 ? 0xFF204060u : m == 0 ? 0xFFA0C0E0u : 0xFF6080A0u;
        EXPECT_EQ(destination.pixelRow(0)[0], expected) << m;
    }
    // A transparent destination mixes alpha too.
    PlayerBitmapData& source = make(1, 1, true, 0xFF000000);
    PlayerBitmapData& destination = make(1, 1, true, 0x80000000);
    PlayerBitmapData::merge(destination, source, SRECT{0, 1, 0, 1}, SPOINT{0, 0}, 0, 0, 0, 128);
    EXPECT_EQ(destination.pixelRow(0)[0], 0xBF000000u);
}

TEST_F(PixelTransferTest, ChannelCopyReplacesOneStraightByte)
{
    PlayerBitmapData& source = make(1, 1, false, 0x112233);
    PlayerBitmapData& destination = make(1, 1, false, 0x445566);
    PlayerBitmapData::copyChannel(destination, source, SRECT{0, 1, 0, 1}, SPOINT{0, 0}, 4, 1);
    EXPECT_EQ(destination.pixelRow(0)[0], 0xFF335566u);
    PlayerBitmapData::copyChannel(destination, source, SRECT{0, 1, 0, 1}, SPOINT{0, 0}, 1, 8);
    EXPECT_EQ(destination.pixelRow(0)[0], 0xFF335566u);
    PlayerBitmapData::copyChannel(destination, source, SRECT{0, 1, 0, 1}, SPOINT{0, 0}, 3, 2);
    EXPECT_EQ(destination.pixelRow(0)[0], 0xFF330066u);
    PlayerBitmapData& transparent = make(1, 1, true, 0xFFFFFFFF);
    PlayerBitmapData::copyChannel(transparent, source, SRECT{0, 1, 0, 1}, SPOINT{0, 0}, 2, 8);
    EXPECT_EQ(transparent.getPixel32(0, 0) >> 24, 0x22u);
}

// Within one bitmap each transfer reads the pixels as they were before it, as from a copy: moved right over
// itself, threshold copying 1, 2, 3, 4 gives 1, 1, 2, 3, not the first pixel over and over.
TEST_F(PixelTransferTest, ATransferWithinOneBitmapReadsItAsItWas)
{
    using Transfer = void (*)(PlayerBitmapData& source, PlayerBitmapData& destination, const SRECT&, SPOINT);
    struct Case {
        const char* what;
        Transfer transfer;
    };
    const Case cases[] = {
        {"threshold", [](PlayerBitmapData& s, PlayerBitmapData& d, const SRECT& r, SPOINT p) {
             PlayerBitmapData::threshold(s, d, r, p, 0, 0, 0, 3, true);
         }},
        {"paletteMap", [](PlayerBitmapData& s, PlayerBitmapData& d, const SRECT& r, SPOINT p) {
             PlayerBitmapData::paletteMap(s, d, r, p, nullptr, nullptr, nullptr, nullptr);
         }},
        {"merge", [](PlayerBitmapData& s, PlayerBitmapData& d, const SRECT& r, SPOINT p) {
             PlayerBitmapData::merge(d, s, r, p, 256, 256, 256, 256);
         }},
        {"copyChannel", [](PlayerBitmapData& s, PlayerBitmapData& d, const SRECT& r, SPOINT p) {
             PlayerBitmapData::copyChannel(d, s, r, p, 4, 4);
         }},
    };
    const auto numbered = [this] {
        PlayerBitmapData& bitmap = make(4, 1, false, 0);
        for (int32_t x = 0; x < 4; ++x)
            bitmap.setPixel32(x, 0, 0xFF000000u | uint32_t(x + 1));
        return &bitmap;
    };
    for (const Case& c : cases) {
        for (const auto& [rect, point] : {std::pair{SRECT{0, 3, 0, 1}, SPOINT{1, 0}}, {SRECT{1, 4, 0, 1}, SPOINT{0, 0}}}) {
            SCOPED_TRACE(::testing::Message() << c.what << " to x " << point.x);
            PlayerBitmapData& self = *numbered();
            c.transfer(self, self, rect, point);
            PlayerBitmapData& fromCopy = *numbered();
            c.transfer(*numbered(), fromCopy, rect, point);
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(self.pixelRow(0)[x], fromCopy.pixelRow(0)[x]) << x;
        }
    }
    PlayerBitmapData& shifted = *numbered();
    PlayerBitmapData::threshold(shifted, shifted, SRECT{0, 3, 0, 1}, SPOINT{1, 0}, 0, 0, 0, 3, true);
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(shifted.pixelRow(0)[x] & 0xFF, uint32_t(std::max(x, 1))) << x;
}

TEST_F(PixelTransferTest, CompareGivesDifferencesModulo256)
{
    PlayerBitmapData& a = make(2, 1, false, 0x102030);
    PlayerBitmapData& b = make(2, 1, false, 0x203040);
    b.pixelRow(0)[1] = a.pixelRow(0)[1] & 0x00FFFFFF;
    PlayerBitmapData* difference = PlayerBitmapData::compare(a, &b);
    ASSERT_NE(difference, nullptr);
    adopt(difference);
    EXPECT_EQ(difference->getPixel32(0, 0), 0xFFF0F0F0u);
    // Opaque words differing only in the stored alpha byte are equal.
    EXPECT_EQ(difference->getPixel32(1, 0), 0u);

    PlayerBitmapData& c = make(1, 1, true, 0xFFFFFFFF);
    PlayerBitmapData& d = make(1, 1, true, 0x80FFFFFF);
    PlayerBitmapData* alphaOnly = PlayerBitmapData::compare(c, &d);
    ASSERT_NE(alphaOnly, nullptr);
    adopt(alphaOnly);
    EXPECT_EQ(alphaOnly->pixelRow(0)[0], PlayerBitmapData::storedColor(0x7FFFFFFF, true));

    EXPECT_EQ(PlayerBitmapData::compare(a, &a), nullptr);
    EXPECT_EQ(PlayerBitmapData::compare(a, &c), nullptr);
    EXPECT_EQ(PlayerBitmapData::compare(a, nullptr), nullptr);
}

} // namespace
} // namespace render
