#include "BitmapDataFixture.h"
#include "BitmapDataReference.inc"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/raster/BitmapSurface.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace render {
namespace {

using display::SPOINT;
using display::SRECT;

class BitmapNoiseTest : public ::testing::Test, public testing::BitmapDataFixture {
 protected:
    std::vector<uint32_t> pixelsOf(const PlayerBitmapData& bitmap)
    {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < bitmap.height(); ++y)
            out.insert(out.end(), bitmap.pixelRow(y), bitmap.pixelRow(y) + bitmap.width());
        return out;
    }
    std::vector<uint32_t> noiseOf(int32_t seed, int32_t low, int32_t high, int32_t channels, bool transparent)
    {
        PlayerBitmapData& bitmap = make(5, 3, transparent, 0);
        bitmap.noise(SRECT{0, 5, 0, 3}, seed, low, high, channels, false);
        return pixelsOf(bitmap);
    }
};

TEST_F(BitmapNoiseTest, GeneratorReachesThePublishedCheckValue)
{
    uint32_t x = 1;
    for (int32_t i = 0; i < 10000; ++i)
        x = PlayerBitmapData::nextRandom(x);
    EXPECT_EQ(x, 1043618065u);
}

TEST_F(BitmapNoiseTest, NoiseSeedsAndRanges)
{
    EXPECT_EQ(noiseOf(0, 0, 255, 7, false), noiseOf(1, 0, 255, 7, false));
    EXPECT_EQ(noiseOf(0x7FFFFFFF, 0, 255, 15, true), noiseOf(0x7FFFFFFE, 0, 255, 15, true));
    EXPECT_EQ(noiseOf(-1, 0, 255, 15, true), noiseOf(0x7FFFFFFE, 0, 255, 15, true));
    EXPECT_NE(noiseOf(2, 0, 255, 7, false), noiseOf(1, 0, 255, 7, false));
    for (uint32_t pixel : noiseOf(9, 40, 60, 1, false)) {
        EXPECT_EQ(pixel & 0xFF00FFFF, 0xFF000000u);
        EXPECT_GE((pixel >> 16) & 0xFF, 40u);
        EXPECT_LE((pixel >> 16) & 0xFF, 60u);
    }
    const std::vector<uint32_t> constant(15, 0xFF474747u);
    EXPECT_EQ(noiseOf(5, 0x47, 0x47, 7, false), constant);
    EXPECT_EQ(noiseOf(77, 0x47, 0x47, 7, false), constant);
    for (uint32_t pixel : noiseOf(3, 0, 255, 15, true))
        EXPECT_LE(pixel & 0xFF, pixel >> 24);
}

TEST_F(BitmapNoiseTest, PerlinNoiseEqualsTheReferenceTurbulence)
{
    for (const auto& c : bitmapdata_reference::perlinCases) {
        PlayerBitmapData& bitmap = make(c.width, c.height, c.transparent, 0);
        std::vector<double> xs, ys;
        for (int32_t o = 0; o < c.octaves; ++o) {
            xs.push_back(c.offsets[2 * o]);
            ys.push_back(c.offsets[2 * o + 1]);
        }
        ASSERT_TRUE(bitmap.perlinNoise(SRECT{0, c.width, 0, c.height}, c.octaves, c.seed, c.stitch, c.fractal,
                                       c.channels, c.gray, c.baseX, c.baseY, xs.data(), ys.data()));
        const std::vector<uint32_t> actual = pixelsOf(bitmap);
        int32_t mismatches = 0;
        for (std::size_t i = 0; i < actual.size(); ++i)
            mismatches += actual[i] != c.pixels[i];
        EXPECT_EQ(mismatches, 0) << "seed " << c.seed << ", first pixel " << std::hex << actual[0] << " against "
                                 << c.pixels[0];
    }
}

TEST_F(BitmapNoiseTest, PerlinNoiseAtTheLatticeOrigin)
{
    PlayerBitmapData& fractal = make(4, 4, true, 0);
    fractal.perlinNoise(SRECT{0, 4, 0, 4}, 3, 1, false, true, 7, false, 0, 0, nullptr, nullptr);
    PlayerBitmapData& turbulence = make(4, 4, true, 0);
    turbulence.perlinNoise(SRECT{0, 4, 0, 4}, 3, 1, false, false, 15, false, 0, 0, nullptr, nullptr);
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(fractal.pixelRow(i / 4)[i % 4], 0xFF7F7F7Fu);
        EXPECT_EQ(turbulence.pixelRow(i / 4)[i % 4], 0u);
    }
    fractal.surface()->failLocks(true);
    EXPECT_FALSE(fractal.perlinNoise(SRECT{0, 4, 0, 4}, 1, 1, false, true, 7, false, 1, 1, nullptr, nullptr));
}

// Script-controlled extremes: many stitched octaves, frequencies beyond any lattice, ranges of 2^32 values.
TEST_F(BitmapNoiseTest, ExtremeArgumentsStaySilent)
{
    PlayerBitmapData& bitmap = make(8, 8, true, 0);
    std::vector<double> offsets(255, 1e300);
    EXPECT_TRUE(bitmap.perlinNoise(SRECT{0, 8, 0, 8}, 255, 5, true, false, 15, false, 3, 1e-300, offsets.data(),
                                   offsets.data()));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_LE(bitmap.pixelRow(y)[x] & 0xFF, bitmap.pixelRow(y)[x] >> 24);
    PlayerBitmapData& untouched = make(2, 2, false, 0x123456);
    untouched.noise(SRECT{0, 2, 0, 2}, 1, INT32_MIN, INT32_MAX, 7, false);
    untouched.noise(SRECT{0, 2, 0, 2}, 1, 10, 9, 7, false);
    EXPECT_EQ(untouched.pixelRow(1)[1], 0xFF123456u);
}

// Every position of the rectangle once, with the first one not counted.
TEST_F(BitmapNoiseTest, DissolveVisitsEveryPositionOnce)
{
    for (auto [w, h] : {std::pair{2, 2}, {3, 5}, {8, 8}, {17, 3}, {64, 33}, {100, 7}}) {
        PlayerBitmapData& source = make(w, h, false, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                source.pixelRow(y)[x] = 0xFF000000u | uint32_t(y * w + x + 1);
        PlayerBitmapData& destination = make(w, h, false, 0);
        const int32_t positions = w * h - 1;
        // Twice the positions: the register period ends the dissolve.
        PlayerBitmapData::pixelDissolve(source, SRECT{0, w, 0, h}, destination, SPOINT{0, 0}, 5, 2 * positions, 0);
        std::set<uint32_t> seen;
        for (uint32_t pixel : pixelsOf(destination))
            seen.insert(pixel);
        EXPECT_EQ(int32_t(seen.size()), w * h) << w << " x " << h;
        EXPECT_EQ(seen.count(0xFF000000u), 0u);
    }
}

TEST_F(BitmapNoiseTest, DissolveFollowsTheShiftRegister)
{
    PlayerBitmapData& bitmap = make(2, 2, false, 0);
    auto dissolveOne = [&](int32_t seed, int32_t count) {
        return PlayerBitmapData::pixelDissolve(bitmap, SRECT{0, 2, 0, 2}, bitmap, SPOINT{0, 0}, seed, count, 0xFF0000);
    };
    // Seed 0 takes the taps 3: (1, 1), then (0, 1), then (1, 0), back to 3.
    EXPECT_EQ(dissolveOne(0, 1), 2);
    EXPECT_EQ(bitmap.pixelRow(1)[1], 0xFFFF0000u);
    EXPECT_EQ(bitmap.pixelRow(0)[0], 0xFFFF0000u);
    EXPECT_EQ(bitmap.pixelRow(1)[0], 0xFF000000u);
    EXPECT_EQ(dissolveOne(2, 2), 3);
    EXPECT_EQ(bitmap.pixelRow(1)[0], 0xFFFF0000u);
    EXPECT_EQ(bitmap.pixelRow(0)[1], 0xFFFF0000u);

    // Count 0 still processes (0, 0); a 1 x N rectangle writes nothing and returns the seed.
    PlayerBitmapData& source = make(4, 4, false, 0x00FF00);
    PlayerBitmapData& target = make(4, 4, true, 0);
    EXPECT_EQ(PlayerBitmapData::pixelDissolve(source, SRECT{0, 4, 0, 4}, target, SPOINT{0, 0}, 9, 0, 0), 9);
    EXPECT_EQ(target.pixelRow(0)[0], 0xFF00FF00u);
    EXPECT_EQ(target.pixelRow(0)[1], 0u);
    EXPECT_EQ(PlayerBitmapData::pixelDissolve(source, SRECT{1, 2, 0, 4}, target, SPOINT{1, 0}, 9, 10, 0), 9);
    EXPECT_EQ(target.pixelRow(1)[1], 0u);

    // Into itself, the source rectangle is filled, not the destination point.
    PlayerBitmapData& self = make(20, 20, false, 0);
    PlayerBitmapData::pixelDissolve(self, SRECT{10, 14, 10, 14}, self, SPOINT{0, 0}, 1, 100, 0x0000FF);
    EXPECT_EQ(self.pixelRow(10)[10], 0xFF0000FFu);
    EXPECT_EQ(self.pixelRow(0)[0], 0xFF000000u);
}

} // namespace
} // namespace render
