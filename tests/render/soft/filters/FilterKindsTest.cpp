#include "codecs/BackgroundThreadManager.h"
#include "display/SwfReader.h"
#include "render/soft/filters/BoxBlur.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/filters/MovieFilters.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/PlayerColorMatrixFilter.h"
#include "render/soft/filters/PlayerConvolutionFilter.h"
#include "render/soft/filters/PlayerGradientFilter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RasterServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace render {
namespace {

#include "FilterReference.inc"

using display::SRECT;

const SRECT wholeOf(const BitmapSurface& surface)
{
    return SRECT{0, surface.width(), 0, surface.height()};
}

// A surface of its own with the same pixels (a copied BitmapSurface still points at the original's pixels).
BitmapSurface copyOf(const BitmapSurface& surface)
{
    BitmapSurface copy(surface.format(), surface.width(), surface.height());
    for (int32_t y = 0; y < surface.height(); ++y)
        for (int32_t x = 0; x < surface.width(); ++x)
            copy.setPixel(x, y, surface.pixel(x, y));
    return copy;
}

std::vector<uint32_t> pixelsOf(const BitmapSurface& surface)
{
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < surface.height(); ++y)
        for (int32_t x = 0; x < surface.width(); ++x)
            out.push_back(surface.pixel(x, y));
    return out;
}

void fillFrom(BitmapSurface& surface, const uint32_t* pixels)
{
    for (int32_t y = 0; y < surface.height(); ++y)
        for (int32_t x = 0; x < surface.width(); ++x)
            surface.setPixel(x, y, pixels[y * surface.width() + x]);
}

TEST(BoxBlurTest, TwoPixelBoxWeighsTheNeighboursHalf)
{
    BoxBlurParameters box;
    ASSERT_TRUE(computeBoxParameters(100, 2.0, box));
    EXPECT_EQ(box.resolution, 32u);
    EXPECT_EQ(box.half, 1u);
    EXPECT_EQ(box.edgeWeight, 16u);
    EXPECT_EQ(box.totalWeight, 64u);
    EXPECT_EQ(box.shiftDivide, 6u);
    EXPECT_FALSE(computeBoxParameters(100, 1.0, box));
    // Amounts above half the row, or above 254, are reduced.
    ASSERT_TRUE(computeBoxParameters(10, 40.0, box));
    EXPECT_EQ(box.middleCount, 10 - 2 * int32_t(box.half));
    ASSERT_TRUE(computeBoxParameters(10000, 900.0, box));
    EXPECT_EQ(box.resolution, 1u);
    EXPECT_EQ(box.totalWeight, 253u);

    const uint8_t row[8] = {0, 200, 40, 255, 255, 3, 0, 90};
    uint8_t out[8];
    ASSERT_TRUE(blurAlphaRows(row, 8, out, 1, 8, 1, 1, 2.0));
    for (int32_t x = 0; x < 8; ++x) {
        const int32_t left = row[std::max(x - 1, 0)], right = row[std::min(x + 1, 7)];
        EXPECT_EQ(out[x], (32 * row[x] + 16 * (left + right)) / 64) << x;
    }
    // An amount of 1 or less takes no scratch row and copies the row as it is.
    uint8_t copied[8];
    ASSERT_TRUE(blurAlphaRows(row, 8, copied, 1, 8, 1, 1, 1.0));
    EXPECT_TRUE(std::equal(row, row + 8, copied));
}

TEST(BoxBlurTest, BlurFilterMatchesTheNumpyModelOfTheBoxPasses)
{
    BitmapSurface source(2, filterReferenceWidth, filterReferenceHeight);
    fillFrom(source, blurInput);
    BitmapSurface destination(2, filterReferenceWidth, filterReferenceHeight);
    PlayerBlurFilter blur;
    blur.blurX = 5;
    blur.blurY = 3;
    blur.quality = 2;
    ASSERT_TRUE(blur.blurRegion(source, wholeOf(source), destination, display::SPOINT{0, 0}, {}));
    const std::vector<uint32_t> out = pixelsOf(destination);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], blurExpected[i]) << "pixel " << i;
}

TEST(BlurFilterTest, BoundsCopiesAndTransparentNeighbourhoods)
{
    PlayerBlurFilter blur;
    SRECT out;
    blur.growBounds(SRECT{}, SRECT{0, 10, 0, 10}, out, 1, {});
    EXPECT_EQ(out, (SRECT{-2, 12, -2, 12}));
    blur.quality = 3;
    blur.growBounds(SRECT{}, SRECT{0, 10, 0, 10}, out, 20, {});
    EXPECT_EQ(out, (SRECT{-120, 130, -120, 130}));

    // A transparent neighbourhood stays exactly 0; one opaque pixel spreads.
    BitmapSurface source(2, 40, 40), destination(2, 40, 40);
    source.setPixel(30, 30, 0xFFFFFFFF);
    blur.quality = 1;
    ASSERT_TRUE(blur.apply(&source, SRECT{0, 40, 0, 40}, &destination, SRECT{0, 40, 0, 40}, SRECT{0, 40, 0, 40}, {},
                           nullptr));
    EXPECT_EQ(destination.pixel(5, 5), 0u);
    EXPECT_EQ(destination.pixel(20, 30), 0u);
    EXPECT_NE(destination.pixel(31, 30), 0u);

    // Amounts of 1 copy the region unchanged.
    PlayerBlurFilter none;
    none.blurX = none.blurY = 1;
    BitmapSurface copy(2, 40, 40);
    ASSERT_TRUE(none.apply(&source, SRECT{0, 40, 0, 40}, &copy, SRECT{0, 40, 0, 40}, SRECT{0, 40, 0, 40}, {}, nullptr));
    EXPECT_EQ(pixelsOf(copy), pixelsOf(source));

    // A grown region wholly outside the destination fails without painting.
    EXPECT_FALSE(blur.apply(&source, SRECT{0, 4, 0, 4}, &copy, SRECT{100, 104, 100, 104}, SRECT{0, 40, 0, 40}, {},
                            nullptr));
    EXPECT_FALSE(blur.apply(nullptr, SRECT{0, 4, 0, 4}, &copy, SRECT{0, 4, 0, 4}, SRECT{0, 40, 0, 40}, {}, nullptr));
}

TEST(BlurFilterTest, AWholeDestinationIsBlurredInPlaceWithItsEdgesExtended)
{
    // An opaque block blurred onto a surface of its size: in place the rows extend by their end pixels
    // and the edges stay opaque; through the copy, onto a larger surface, the transparent outside fades them.
    BitmapSurface source(2, 20, 20);
    source.fillRect(SRECT{0, 20, 0, 20}, 0xFF00FF00);
    PlayerBlurFilter blur;
    for (int32_t size : {20, 30}) {
        BitmapSurface destination(2, size, size);
        ASSERT_TRUE(blur.apply(&source, wholeOf(source), &destination, wholeOf(source), wholeOf(source), {}, nullptr));
        EXPECT_EQ(destination.pixel(0, 0) >> 24 == 255, size == 20) << size;
        EXPECT_EQ(destination.pixel(10, 10), 0xFF00FF00u) << size;
    }

    // A region that fills the destination exactly and could be banded over idle threads takes the copy,
    // except for content before version 10.
    codecs::BackgroundThreadManager pool(2);
    struct Case {
        const char* name;
        SRECT sourceRect;
        int32_t contentVersion;
        bool useWorkerThreads;
        bool inPlace;
    };
    const Case cases[] = {
        {"bandable", SRECT{0, 100, 0, 50}, 10, true, false},
        {"version 9", SRECT{0, 100, 0, 50}, 9, true, true},
        {"no worker threads", SRECT{0, 100, 0, 50}, 10, false, true},
        {"4000 pixels", SRECT{0, 100, 0, 40}, 10, true, true},
        {"rows per thread below the blur", SRECT{0, 1000, 0, 5}, 10, true, true},
    };
    for (const Case& c : cases) {
        RasterServices services;
        services.contentVersion = c.contentVersion;
        services.useWorkerThreads = c.useWorkerThreads;
        services.jobPool = &pool;
        const SRECT whole = grown(c.sourceRect, 2, 2);
        EXPECT_EQ(blur.blursInPlace(whole, whole, c.sourceRect, {}, &services), c.inPlace) << c.name;
    }
    // A surface blurred onto itself, moved by 5 pixels, equals the blur of a copy of it.
    PlayerBlurFilter wide;
    wide.blurX = 12;
    BitmapSurface half(2, 20, 20);
    half.fillRect(SRECT{0, 10, 0, 20}, 0xFF0000FF);
    BitmapSurface fromCopy(2, 20, 20);
    BitmapSurface original = copyOf(half);
    ASSERT_TRUE(wide.apply(&original, wholeOf(half), &fromCopy, moved(wholeOf(half), 5, 0),
                           wholeOf(half), {}, nullptr));
    ASSERT_TRUE(wide.blursInPlace(grown(moved(wholeOf(half), 5, 0), 6, 2), wholeOf(half), wholeOf(half), {}, nullptr));
    ASSERT_TRUE(wide.apply(&half, wholeOf(half), &half, moved(wholeOf(half), 5, 0), wholeOf(half), {}, nullptr));
    EXPECT_EQ(pixelsOf(half), pixelsOf(fromCopy));

    RasterServices services;
    EXPECT_FALSE(blur.blursInPlace(SRECT{0, 10, 0, 10}, SRECT{0, 11, 0, 10}, SRECT{2, 8, 2, 8}, {}, &services))
        << "a destination wider than the grown region";
    blur.blurX = 30;
    EXPECT_FALSE(blur.blursInPlace(SRECT{0, 40, 0, 40}, SRECT{0, 40, 0, 40}, SRECT{2, 38, 2, 38}, {}, &services))
        << "an amount above half the region";
}

TEST(ShadowFilterTest, DropShadowBoundsFollowTheOffsetBlurredCopy)
{
    ShadowFamilyFilter shadow(PlayerFilter::DropShadow);
    shadow.angle = 0;
    SRECT out;
    shadow.growBounds(SRECT{0, 10, 0, 10}, SRECT{0, 10, 0, 10}, out, 1, {});
    EXPECT_EQ(out, (SRECT{0, 16, -2, 12}));

    // Two-sided kinds grow on every side by radius and offset.
    ShadowFamilyFilter bevel(PlayerFilter::Bevel);
    bevel.angle = 0;
    bevel.onTop = true;
    bevel.inner = false;
    bevel.growBounds(SRECT{0, 10, 0, 10}, SRECT{0, 10, 0, 10}, out, 1, {});
    EXPECT_EQ(out, (SRECT{-6, 16, -2, 12}));
}

// A source of one row whose alphas step up; white, so that the effect colour shows the scaled value.
BitmapSurface alphaRamp(const std::vector<uint32_t>& alphas)
{
    BitmapSurface source(2, int32_t(alphas.size()), 1);
    for (std::size_t x = 0; x < alphas.size(); ++x)
        source.setPixel(int32_t(x), 0, alphas[x] * 0x01010101u);
    return source;
}

TEST(ShadowFilterTest, StrengthScalesTheSourceAlphaAndSaturates)
{
    const std::vector<uint32_t> alphas = {0, 64, 127, 128, 200, 255};
    BitmapSurface source = alphaRamp(alphas);
    BitmapSurface destination(2, 6, 1);
    ShadowFamilyFilter glow(PlayerFilter::Glow);
    glow.color = 0xFF0000FF;
    glow.quality = 0;
    glow.compositeSource = false;
    const SRECT all{0, 6, 0, 1};
    ASSERT_TRUE(glow.apply(&source, all, &destination, all, all, {}, nullptr));
    for (std::size_t x = 0; x < alphas.size(); ++x) {
        const uint32_t v = std::min(255u, alphas[x] * 512 / 256);
        EXPECT_EQ(destination.pixel(int32_t(x), 0), v << 24 | v) << x;
    }
    EXPECT_EQ(destination.pixel(3, 0), 0xFF0000FFu);

    glow.strength = 256;
    ASSERT_TRUE(glow.apply(&source, all, &destination, all, all, {}, nullptr));
    EXPECT_EQ(destination.pixel(5, 0), 0xFF0000FFu);
    EXPECT_EQ(destination.pixel(3, 0), 0x80000080u);
}

TEST(ShadowFilterTest, InnerGlowShowsOnlyInsideTheEdges)
{
    BitmapSurface source(2, 20, 20);
    source.fill(0xFF00FF00);
    BitmapSurface destination(2, 20, 20);
    ShadowFamilyFilter glow(PlayerFilter::Glow);
    glow.color = 0xFFFFFFFF;
    glow.inner = true;
    glow.knockout = true;
    const SRECT all{0, 20, 0, 20};
    ASSERT_TRUE(glow.apply(&source, all, &destination, all, all, {}, nullptr));
    EXPECT_EQ(destination.pixel(10, 10), 0u);
    EXPECT_NE(destination.pixel(0, 10), 0u);
    EXPECT_NE(destination.pixel(10, 19), 0u);
    EXPECT_GT(destination.pixel(0, 10) >> 24, destination.pixel(2, 10) >> 24);
}

TEST(ShadowFilterTest, BevelsLightOneSideAndShadeTheOther)
{
    BitmapSurface source(2, 20, 20);
    source.fill(0xFF808080);
    ShadowFamilyFilter bevel(PlayerFilter::Bevel);
    bevel.knockout = true;
    const SRECT all{0, 20, 0, 20};
    BitmapSurface destination(2, 20, 20);
    ASSERT_TRUE(bevel.apply(&source, all, &destination, all, all, {}, nullptr));
    // The light comes from the top left: highlight (white) there, shadow (black) at the bottom right.
    const uint32_t light = destination.pixel(1, 1);
    EXPECT_GT(light >> 24, 0u);
    EXPECT_EQ(light, (light >> 24) * 0x01010101u) << "white, premultiplied";
    EXPECT_GT(destination.pixel(18, 18) >> 24, 0u);
    EXPECT_EQ(destination.pixel(18, 18) & 0xFFFFFF, 0u) << "black";
    EXPECT_EQ(destination.pixel(10, 10), 0u) << "flat inside: no effect";

    // A gradient filter without stops paints nothing.
    PlayerGradientFilter empty(false);
    empty.compositeSource = false;
    empty.inner = false;
    ASSERT_TRUE(empty.apply(&source, all, &destination, all, all, {}, nullptr));
    for (uint32_t pixel : pixelsOf(destination))
        ASSERT_EQ(pixel, 0u);
}

// Runs the filter from a copy of the source into another copy and answers the destination's pixels.
std::vector<uint32_t> filtered(PlayerFilter& filter, const BitmapSurface& source, const SRECT& sourceRect,
                               const SRECT& destinationRect, const RasterServices* services)
{
    BitmapSurface in = copyOf(source);
    BitmapSurface out = copyOf(source);
    EXPECT_TRUE(filter.apply(&in, sourceRect, &out, destinationRect, wholeOf(in), {}, services));
    return pixelsOf(out);
}

BitmapSurface disc(int32_t size)
{
    BitmapSurface surface(2, size, size);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const int32_t dx = x - size / 2, dy = y - size / 2;
            const uint32_t alpha = dx * dx + dy * dy < size * size / 9 ? 255 : (x * 7 + y * 3) & 0x3F;
            surface.setPixel(x, y, alpha << 24 | (alpha / 2) << 8 | (alpha / 3));
        }
    return surface;
}

std::vector<std::unique_ptr<PlayerFilter>> everyBandedKind()
{
    std::vector<std::unique_ptr<PlayerFilter>> filters;
    auto shadow = std::make_unique<ShadowFamilyFilter>(PlayerFilter::DropShadow);
    shadow->distance = 3.5;
    filters.push_back(std::move(shadow));
    filters.push_back(std::make_unique<ShadowFamilyFilter>(PlayerFilter::Glow));
    auto bevel = std::make_unique<ShadowFamilyFilter>(PlayerFilter::Bevel);
    bevel->onTop = true;
    bevel->inner = false;
    filters.push_back(std::move(bevel));
    auto gradient = std::make_unique<PlayerGradientFilter>(true);
    gradient->stopCount = 2;
    gradient->colors[0] = 0xFFFF0000;
    gradient->colors[1] = 0x800000FF;
    gradient->ratios[1] = 255;
    gradient->rebuildRamp();
    filters.push_back(std::move(gradient));
    auto convolution = std::make_unique<PlayerConvolutionFilter>();
    convolution->resizeMatrix(3, 3);
    for (int32_t i = 0; i < 9; ++i)
        convolution->matrix()[i] = float(i % 3);
    convolution->divisor = 9;
    convolution->preserveAlpha = false;
    filters.push_back(std::move(convolution));
    auto matrix = std::make_unique<PlayerColorMatrixFilter>();
    std::memcpy(matrix->matrix, fixedMatrix, sizeof fixedMatrix);
    matrix->prepareFixedPoint();
    filters.push_back(std::move(matrix));
    return filters;
}

// Wide blurs and long offsets over a small image: each part of the destination, filtered alone, holds what
// the whole holds there, though each blurs only the window of the plane its own samples read.
TEST(ShadowFilterTest, WideBlursAndLongOffsetsGiveEachPartWhatTheWholeGives)
{
    BitmapSurface source = disc(12);
    const SRECT all = wholeOf(source);
    struct Case {
        PlayerFilter::Kind kind;
        bool inner, onTop;
        double blur, distance;
        int32_t quality;
    };
    const Case cases[] = {
        {PlayerFilter::Glow, true, false, 300, 0, 15},        {PlayerFilter::DropShadow, true, false, 90, 70, 31},
        {PlayerFilter::Bevel, true, false, 150, 200, 7},      {PlayerFilter::DropShadow, false, false, 30, 20, 9},
        {PlayerFilter::Bevel, false, true, 20, 40, 3},        {PlayerFilter::Glow, false, false, 2.5, 0, 1},
    };
    for (const Case& c : cases) {
        ShadowFamilyFilter filter(c.kind);
        filter.inner = c.inner;
        filter.onTop = c.onTop;
        filter.blurX = c.blur;
        filter.blurY = c.blur * 0.75;
        filter.distance = c.distance;
        filter.angle = 0.6;
        filter.quality = c.quality;
        SRECT grown;
        filter.growBounds(all, all, grown, 1, {});
        const SRECT at = filter.destinationIn(all, grown);
        const int32_t width = rectWidth(grown), height = rectHeight(grown);
        BitmapSurface whole(2, width, height);
        ASSERT_TRUE(filter.apply(&source, all, &whole, at, all, {}, nullptr)) << c.kind;
        EXPECT_NE(pixelsOf(whole), std::vector<uint32_t>(std::size_t(width) * height, 0u)) << c.kind;
        const int32_t splitX = width / 3, splitY = height * 2 / 3;
        for (const SRECT& part : {SRECT{0, splitX, 0, splitY}, SRECT{splitX, width, 0, splitY},
                                  SRECT{0, splitX, splitY, height}, SRECT{splitX, width, splitY, height}}) {
            if (!hasArea(part))
                continue;
            BitmapSurface alone(2, rectWidth(part), rectHeight(part));
            ASSERT_TRUE(filter.apply(&source, all, &alone, moved(at, -part.xmin, -part.ymin), all, {}, nullptr));
            for (int32_t y = part.ymin; y < part.ymax; ++y)
                for (int32_t x = part.xmin; x < part.xmax; ++x)
                    ASSERT_EQ(alone.pixel(x - part.xmin, y - part.ymin), whole.pixel(x, y))
                        << c.kind << " at " << x << "," << y;
        }
    }
}

// Services whose filters band over four pool threads.
struct BandPool {
    BandPool()
    {
        services.jobPool = &pool;
        services.useWorkerThreads = true;
    }
    codecs::BackgroundThreadManager pool {4};
    RasterServices services;
};

TEST(FilterBandsTest, BandedOutputEqualsSingleThreadOutput)
{
    BandPool bands;
    codecs::BackgroundThreadManager& pool = bands.pool;
    const RasterServices& banded = bands.services;
    const BitmapSurface source = disc(96);
    const SRECT all = wholeOf(source);
    for (const auto& filter : everyBandedKind()) {
        const int32_t jobsBefore = pool.jobsRun();
        const std::vector<uint32_t> single = filtered(*filter, source, all, all, nullptr);
        const std::vector<uint32_t> split = filtered(*filter, source, all, all, &banded);
        EXPECT_GT(pool.jobsRun(), jobsBefore) << filter->scriptClassName();
        EXPECT_EQ(single, split) << filter->scriptClassName();
    }
}

TEST(FilterBandsTest, FilteringASurfaceOntoItselfReadsACopy)
{
    BandPool bands;
    const RasterServices& banded = bands.services;
    const BitmapSurface source = disc(96);
    const SRECT all = wholeOf(source);
    for (const auto& filter : everyBandedKind()) {
        const std::vector<uint32_t> apart = filtered(*filter, source, all, all, &banded);
        BitmapSurface same = copyOf(source);
        ASSERT_TRUE(filter->apply(&same, all, &same, all, all, {}, &banded));
        EXPECT_EQ(pixelsOf(same), apart) << filter->scriptClassName();
    }
}

TEST(FilterBandsTest, ABlurInPlaceSplitIntoBandsBlursEachBandsOwnRows)
{
    BandPool bands;
    codecs::BackgroundThreadManager& pool = bands.pool;
    const RasterServices& banded = bands.services;
    const BitmapSurface source = disc(96);
    const SRECT rect{4, 92, 4, 92};
    PlayerBlurFilter blur;
    blur.blurX = 9;
    blur.blurY = 6;
    blur.quality = 2;

    BitmapSurface split = copyOf(source);
    const int32_t jobsBefore = pool.jobsRun();
    ASSERT_TRUE(blur.blurInPlace(split, rect, {}, true, &banded));
    const int32_t granted = pool.jobsRun() - jobsBefore;
    ASSERT_GT(granted, 0);
    EXPECT_EQ(split.lockCount(), 0);

    // Each band replicates its own edge rows, as if it were blurred alone.
    BitmapSurface expected = copyOf(source);
    const int32_t rows = rectHeight(rect) / (granted + 1);
    for (int32_t band = 0; band <= granted; ++band) {
        const int32_t top = rect.ymin + band * rows;
        const int32_t bottom = band == granted ? rect.ymax : top + rows;
        ASSERT_TRUE(blur.blurInPlace(expected, SRECT{rect.xmin, rect.xmax, top, bottom}, {}, false, nullptr));
    }
    EXPECT_EQ(pixelsOf(split), pixelsOf(expected));
    EXPECT_NE(pixelsOf(split), pixelsOf(source));
}

TEST(ShadowFilterTest, AFailingFilterLeavesTheDestinationAsItWas)
{
    const BitmapSurface source = disc(32);
    BitmapSurface destination(2, 32, 32);
    destination.fill(0x80402010);
    const SRECT all = wholeOf(source);
    BitmapSurface in = copyOf(source);
    // A plane too tall to make fails after the inner and on-top kinds have laid the source down in their band.
    std::vector<std::unique_ptr<ShadowFamilyFilter>> kinds;
    kinds.push_back(std::make_unique<ShadowFamilyFilter>(PlayerFilter::DropShadow));
    kinds.push_back(std::make_unique<ShadowFamilyFilter>(PlayerFilter::Glow));
    kinds.back()->inner = true;
    kinds.push_back(std::make_unique<ShadowFamilyFilter>(PlayerFilter::Bevel));
    kinds.back()->inner = false;
    kinds.back()->onTop = true;
    kinds.push_back(std::make_unique<PlayerGradientFilter>(false));
    kinds.push_back(std::make_unique<PlayerGradientFilter>(true));
    for (const auto& filter : kinds) {
        filter->blurY = 1e9;
        // Placed so that, after the margin the outer kinds add, the output lands on the destination.
        SRECT reference;
        filter->growBounds(all, SRECT{0, 100, 0, 100}, reference, 1, {});
        const SRECT at = filter->inner ? all : moved(all, reference.xmin, reference.ymin);
        EXPECT_FALSE(filter->apply(&in, all, &destination, at, all, {}, nullptr)) << filter->scriptClassName();
        EXPECT_EQ(pixelsOf(destination), std::vector<uint32_t>(32 * 32, 0x80402010u)) << filter->scriptClassName();
    }
    ShadowFamilyFilter glow(PlayerFilter::Glow);
    // An opaque destination, or a 16-bit source, is not a format the family handles.
    BitmapSurface opaque(1, 32, 32);
    EXPECT_FALSE(glow.apply(&in, all, &opaque, all, all, {}, nullptr));
    BitmapSurface narrow(0, 32, 32);
    EXPECT_FALSE(glow.apply(&narrow, all, &destination, all, all, {}, nullptr));
}

TEST(ConvolutionFilterTest, ALargeMovieMatrixVisitsOnlyItsWeightedCells)
{
    BitmapSurface source(2, 6, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            source.setPixel(x, y, 0xFF000000 | uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | uint32_t(x * y));
    const SRECT bounds{0, 6, 0, 4};
    auto run = [&](const std::vector<uint8_t>& record) {
        display::SwfReader reader;
        reader.init(record.data(), 0, int32_t(record.size()));
        auto list = readMovieFilterList(reader);
        PlayerFilter* filter = list->head();
        EXPECT_TRUE(filter && filter->kind() == PlayerFilter::Convolution);
        SRECT grown;
        filter->growBounds(bounds, bounds, grown, 1, {});
        EXPECT_EQ(rectWidth(grown), 6 + 254);
        auto output = std::make_unique<BitmapSurface>(2, rectWidth(grown), rectHeight(grown));
        const SRECT place = filter->destinationIn(bounds, grown);
        EXPECT_TRUE(filter->apply(&source, bounds, output.get(), place, bounds, {}, nullptr));
        return std::make_pair(std::move(output), place);
    };
    // A record cut short after its 255 × 255 size: every weight reads as 0, so every pixel is clear.
    const auto [zeros, zerosPlace] = run({1, 5, 0xFF, 0xFF});
    for (int32_t y = 0; y < zeros->height(); y += 37)
        for (int32_t x = 0; x < zeros->width(); x += 37)
            ASSERT_EQ(zeros->pixel(x, y), 0u) << x << "," << y;

    // The same size with a lone weight of 1 at the centre cell copies the source where it lands.
    std::vector<uint8_t> centre {1, 5, 0xFF, 0xFF, 0, 0, 0x80, 0x3F, 0, 0, 0, 0};
    centre.resize(centre.size() + 255 * 255 * 4 + 5);
    const std::size_t cell = 4 + 8 + (127 * 255 + 127) * 4;
    std::memcpy(centre.data() + cell, centre.data() + 4, 4);
    const auto [copied, copiedPlace] = run(centre);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(copied->pixel(copiedPlace.xmin + x, copiedPlace.ymin + y), source.pixel(x, y)) << x << "," << y;
}

TEST(ConvolutionFilterTest, MeanDivisorsEdgesAndCopies)
{
    BitmapSurface source(2, 5, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            source.setPixel(x, y, 0xFF000000 | uint32_t(x * 40 + y * 3) << 16 | uint32_t(y * 50) << 8 | uint32_t(x + y));
    PlayerConvolutionFilter mean;
    ASSERT_TRUE(mean.resizeMatrix(3, 3));
    std::fill(mean.matrix(), mean.matrix() + 9, 1.0f);
    mean.divisor = 9;
    BitmapSurface destination(2, 5, 5);
    const SRECT all{0, 5, 0, 5};
    const SRECT inner{1, 4, 1, 4};
    ASSERT_TRUE(mean.apply(&source, inner, &destination, inner, all, {}, nullptr));
    for (int32_t y = 1; y < 4; ++y)
        for (int32_t x = 1; x < 4; ++x) {
            for (int shift : {16, 8, 0}) {
                float sum = 0;
                for (int32_t j = -1; j <= 1; ++j)
                    for (int32_t i = -1; i <= 1; ++i)
                        sum += float((source.pixel(x + i, y + j) >> shift) & 0xFF);
                const uint32_t expected = uint32_t(std::lrintf(sum / 9 - 0.499f));
                EXPECT_EQ((destination.pixel(x, y) >> shift) & 0xFF, expected) << x << "," << y << " " << shift;
            }
            EXPECT_EQ(destination.pixel(x, y) >> 24, 255u);
        }

    // Divisor 0 divides by 1; a matrix with no columns copies the source.
    PlayerConvolutionFilter doubling;
    doubling.resizeMatrix(1, 1);
    doubling.matrix()[0] = 2;
    doubling.divisor = 0;
    doubling.bias = 0.499f;
    BitmapSurface doubled(2, 5, 5);
    ASSERT_TRUE(doubling.apply(&source, all, &doubled, all, all, {}, nullptr));
    EXPECT_EQ(doubled.pixel(2, 3), 0xFF000000 | std::min(255u, 2 * ((source.pixel(2, 3) >> 16) & 0xFF)) << 16 |
                                       std::min(255u, 2 * ((source.pixel(2, 3) >> 8) & 0xFF)) << 8 |
                                       2 * (source.pixel(2, 3) & 0xFF));
    PlayerConvolutionFilter empty;
    BitmapSurface copy(2, 5, 5);
    ASSERT_TRUE(empty.apply(&source, all, &copy, all, all, {}, nullptr));
    EXPECT_EQ(pixelsOf(copy), pixelsOf(source));

    // Without clamping, a neighbourhood outside the source mixes in the colour.
    PlayerConvolutionFilter edge;
    edge.resizeMatrix(3, 1);
    edge.matrix()[0] = 1;
    edge.clamp = false;
    edge.color = 0xFF0000FF;
    ASSERT_TRUE(edge.apply(&source, all, &copy, all, all, {}, nullptr));
    EXPECT_EQ(copy.pixel(0, 2), 0xFF0000FFu);

    // Sizes beyond the cell limit are refused and change nothing.
    EXPECT_FALSE(edge.resizeMatrix(65536, 65536));
    EXPECT_FALSE(edge.resizeMatrix(-1, 3));
    EXPECT_EQ(edge.matrixX, 3);
}

TEST(ColorMatrixFilterTest, FixedAndFloatPathsMatchNumpy)
{
    BitmapSurface source(2, filterReferenceWidth, filterReferenceHeight);
    fillFrom(source, opaqueInput);
    struct Case {
        const float* matrix;
        const uint32_t* expected;
        bool fixed;
    };
    for (const Case& c : {Case{fixedMatrix, fixedMatrixExpected, true}, Case{floatMatrix, floatMatrixExpected, false}}) {
        PlayerColorMatrixFilter filter;
        std::memcpy(filter.matrix, c.matrix, sizeof filter.matrix);
        filter.prepareFixedPoint();
        EXPECT_EQ(filter.fixedPointReady(), c.fixed);
        BitmapSurface destination(2, filterReferenceWidth, filterReferenceHeight);
        ASSERT_TRUE(filter.apply(&source, wholeOf(source), &destination, wholeOf(source), wholeOf(source), {}, nullptr));
        const std::vector<uint32_t> out = pixelsOf(destination);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], c.expected[i]) << "pixel " << i << (c.fixed ? " fixed" : " float");
    }
}

TEST(ColorMatrixFilterTest, TransparentPixelsTakeTheOffsetsAndAlphaOnlyScales)
{
    BitmapSurface source(2, 2, 1);
    source.setPixel(1, 0, 0x80804020);
    PlayerColorMatrixFilter offsets;
    offsets.matrix[4] = 10;
    offsets.matrix[9] = 20;
    offsets.matrix[14] = 30;
    offsets.matrix[19] = 255;
    offsets.prepareFixedPoint();
    BitmapSurface destination(2, 2, 1);
    ASSERT_TRUE(offsets.apply(&source, SRECT{0, 2, 0, 1}, &destination, SRECT{0, 2, 0, 1}, SRECT{0, 2, 0, 1}, {},
                              nullptr));
    EXPECT_EQ(destination.pixel(0, 0), 0xFF0A141Eu);

    PlayerColorMatrixFilter half;
    half.matrix[18] = 0.5f;
    half.prepareFixedPoint();
    EXPECT_TRUE(half.alphaOnly());
    ASSERT_TRUE(half.apply(&source, SRECT{0, 2, 0, 1}, &source, SRECT{0, 2, 0, 1}, SRECT{0, 2, 0, 1}, {}, nullptr));
    EXPECT_EQ(source.pixel(1, 0), 0x40402010u);
    BitmapSurface wide(0, 2, 1);
    EXPECT_FALSE(half.apply(&source, SRECT{0, 2, 0, 1}, &wide, SRECT{0, 2, 0, 1}, SRECT{0, 2, 0, 1}, {}, nullptr));

    // An infinite alpha factor is no alpha-only scale: the general path takes every alpha below 0 as 0.
    PlayerColorMatrixFilter vanishing;
    vanishing.matrix[18] = -std::numeric_limits<float>::infinity();
    vanishing.prepareFixedPoint();
    EXPECT_FALSE(vanishing.alphaOnly());
    ASSERT_TRUE(vanishing.apply(&source, SRECT{0, 2, 0, 1}, &destination, SRECT{0, 2, 0, 1}, SRECT{0, 2, 0, 1}, {},
                                nullptr));
    EXPECT_EQ(destination.pixel(1, 0), 0u);
}

TEST(FilterEqualityTest, KindsAndFieldsDecide)
{
    FilterList a, b, glow;
    a.append(std::make_unique<PlayerBlurFilter>());
    b.append(std::make_unique<PlayerBlurFilter>());
    glow.append(std::make_unique<ShadowFamilyFilter>(PlayerFilter::Glow));
    EXPECT_TRUE(a.equals(b));
    EXPECT_FALSE(a.equals(glow));

    PlayerGradientFilter gradientGlow(false), gradientBevel(true);
    gradientGlow.twoSided = false;
    EXPECT_FALSE(gradientGlow.equals(gradientBevel));
    EXPECT_STREQ(gradientBevel.scriptClassName(), "skellan.filters.GradientBevelFilter");

    // Every kind's clone equals it and shares nothing.
    for (const auto& filter : everyBandedKind()) {
        std::unique_ptr<PlayerFilter> copy = filter->clone();
        EXPECT_TRUE(copy->equals(*filter)) << filter->scriptClassName();
        EXPECT_EQ(copy->kind(), filter->kind());
    }
    PlayerConvolutionFilter x, y;
    x.resizeMatrix(2, 2);
    y.resizeMatrix(2, 2);
    y.matrix()[3] = 1;
    EXPECT_FALSE(x.equals(y));
}

TEST(MovieFiltersTest, PlacementRecordsMakeTheRealKinds)
{
    // Count 2: a blur (blurX 2.5, blurY 8, 3 passes), then id 9, which has no record.
    const uint8_t record[] = {2, 1, 0x00, 0x80, 0x02, 0x00, 0x00, 0x00, 0x08, 0x00, 3 << 3, 9, 0xEE};
    display::SwfReader reader;
    reader.init(record, 0, sizeof record);
    FilterList list;
    EXPECT_EQ(list.readFromMovie(reader, makeMovieFilter), 12);
    EXPECT_FALSE(reader.error());
    ASSERT_EQ(list.count(), 1);
    ASSERT_EQ(list.head()->kind(), PlayerFilter::Blur);
    const auto& blur = static_cast<const PlayerBlurFilter&>(*list.head());
    EXPECT_EQ(blur.blurX, 2.5);
    EXPECT_EQ(blur.blurY, 8.0);
    EXPECT_EQ(blur.quality, 3);

    // A glow: colour RGBA, amounts, strength 2.0, inner and knockout set, 2 passes.
    const uint8_t glowRecord[] = {1, 2, 0x10, 0x20, 0x30, 0x80, 0, 0, 6, 0, 0, 0, 6, 0, 0, 2, 0xC2};
    display::SwfReader glowReader;
    glowReader.init(glowRecord, 0, sizeof glowRecord);
    FilterList glows;
    EXPECT_EQ(glows.readFromMovie(glowReader, makeMovieFilter), int32_t(sizeof glowRecord));
    ASSERT_EQ(glows.count(), 1);
    const auto& glow = static_cast<const ShadowFamilyFilter&>(*glows.head());
    EXPECT_EQ(glow.kind(), PlayerFilter::Glow);
    EXPECT_EQ(glow.color, 0x80102030u);
    EXPECT_EQ(glow.strength, 512);
    EXPECT_TRUE(glow.inner);
    EXPECT_TRUE(glow.knockout);
    EXPECT_FALSE(glow.compositeSource);
    EXPECT_EQ(glow.quality, 2);
    EXPECT_EQ(glow.distance, 0.0);

    // A gradient bevel cut short keeps what it read and raises the reader's error.
    const uint8_t gradientRecord[] = {1, 7, 2, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0x80, 0, 255, 0, 0};
    display::SwfReader gradientReader;
    gradientReader.init(gradientRecord, 0, sizeof gradientRecord);
    FilterList gradients;
    gradients.readFromMovie(gradientReader, makeMovieFilter);
    EXPECT_TRUE(gradientReader.error());
    ASSERT_EQ(gradients.count(), 1);
    const auto& gradient = static_cast<const PlayerGradientFilter&>(*gradients.head());
    EXPECT_EQ(gradient.kind(), PlayerFilter::GradientBevel);
    EXPECT_EQ(gradient.stopCount, 2);
    EXPECT_EQ(gradient.colors[1], 0x800000FFu);
    EXPECT_EQ(gradient.ramp[255], 0x80000080u);
}

} // namespace
} // namespace render
