// Filters as GPU passes on Mesa, against results computed here from the filters' arithmetic.

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLFilter.h"
#include "render/gpu/OffscreenTarget.h"
#include "render/gpu/RendererTexture.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/PlayerColorMatrixFilter.h"
#include "render/soft/filters/PlayerConvolutionFilter.h"
#include "render/soft/filters/PlayerDisplacementMapFilter.h"
#include "render/soft/filters/PlayerGradientFilter.h"
#include "render/soft/filters/ShadowFamilyFilter.h"
#include "tests/render/gpu/RendererFixture.h"
#include "tests/render/soft/bitmapdata/BitmapDataFixture.h"

#include <gtest/gtest.h>

#include "BlurReference.inc"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace render {
namespace {

using display::SRECT;
using Pixel = std::array<int, 4>;

class GLFilterTest : public testing::RendererFixture
{
protected:
    GLFilterTest() : RendererFixture(16) {}

    // A w x h texture of premultiplied RGBA pixels, row 0 first.
    std::unique_ptr<RendererTexture> texture(int32_t w, int32_t h, const std::vector<Pixel>& pixels)
    {
        auto made = std::make_unique<RendererTexture>(*renderer, 0);
        std::vector<uint8_t> bytes;
        for (const Pixel& p : pixels)
            bytes.insert(bytes.end(), {uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]), uint8_t(p[3])});
        EXPECT_TRUE(made->allocate(w, h, 15));
        EXPECT_TRUE(made->upload(0, 0, w, h, bytes.data(), w * 4, 15));
        return made;
    }

    // A pixel of the filter result, in the rows the source was given in.
    Pixel result(int32_t x, int32_t y)
    {
        OffscreenTarget* target = renderer->filterTarget(GLRenderer::kFilterResult, 0, 0);
        EXPECT_TRUE(target);
        if (!target || !renderer->pushTarget(*target))
            return {};
        uint8_t p[4] = {};
        platform::eagl::mesaGLFunctions().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        renderer->popTarget();
        return {p[0], p[1], p[2], p[3]};
    }

    static void expectNear(const Pixel& got, const Pixel& want, int tolerance, int x, int y)
    {
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c << " at " << x << "," << y;
    }
};

// Each output channel is its row of the matrix on the un-premultiplied colour, plus offset / 256,
// premultiplied again.
TEST_F(GLFilterTest, ColourMatrixAppliesItsRowsToStraightColour)
{
    PlayerColorMatrixFilter filter;
    const float matrix[20] = {0.5f, 0.25f, 0, 0, 20, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0.8f, 10};
    std::copy(matrix, matrix + 20, filter.matrix);
    filter.prepareFixedPoint();
    const std::vector<Pixel> pixels {{100, 50, 25, 128}, {255, 255, 255, 255}, {0, 0, 0, 0}, {10, 200, 60, 255}};
    auto source = texture(2, 2, pixels);
    auto gpu = GLFilter::create(*renderer, filter);
    ASSERT_TRUE(gpu);
    SRECT rect {0, 2, 0, 2};
    ASSERT_TRUE(gpu->run(*source, rect, 1, 1));
    EXPECT_EQ(rect, (SRECT {0, 2, 0, 2}));
    EXPECT_EQ(gpu->passCount(), 1);
    for (int i = 0; i < 4; ++i) {
        const Pixel& p = pixels[size_t(i)];
        double straight[4] = {0, 0, 0, p[3] / 255.0};
        for (int c = 0; c < 3 && p[3] > 0; ++c)
            straight[c] = p[c] / double(p[3]);
        double out[4];
        for (int row = 0; row < 4; ++row) {
            out[row] = matrix[row * 5 + 4] / 256.0;
            for (int c = 0; c < 4; ++c)
                out[row] += matrix[row * 5 + c] * straight[c];
            out[row] = std::clamp(out[row], 0.0, 1.0);
        }
        const Pixel want {int(std::lround(out[0] * out[3] * 255)), int(std::lround(out[1] * out[3] * 255)),
                          int(std::lround(out[2] * out[3] * 255)), int(std::lround(out[3] * 255))};
        expectNear(result(i % 2, i / 2), want, 2, i % 2, i / 2);
    }
}

// One white pixel through a matrix of distinct weights shows where every entry lands: entry
// (row r, column c) reads the pixel (c - cx) to the right and (r - cy) rows back. Up to 35 entries
// the weights are uniform arrays; 36 (6 x 6) are applied as well.
TEST_F(GLFilterTest, ConvolutionLaysItsEntriesOutRowByRow)
{
    constexpr int32_t kSize = 16, kCentre = 8;
    std::vector<Pixel> pixels(kSize * kSize, Pixel {0, 0, 0, 255});
    pixels[kCentre * kSize + kCentre] = {255, 255, 255, 255};
    auto source = texture(kSize, kSize, pixels);
    struct Case {
        int32_t columns, rows;
    };
    for (const Case size : {Case {5, 7}, Case {6, 6}}) {
        PlayerConvolutionFilter filter;
        ASSERT_TRUE(filter.resizeMatrix(size.columns, size.rows));
        filter.matrixX = size.columns;
        filter.matrixY = size.rows;
        const int32_t entries = size.columns * size.rows;
        for (int32_t i = 0; i < entries; ++i)
            filter.matrix()[i] = float(i + 1) / 50.0f;
        filter.divisor = 2;
        auto gpu = GLFilter::create(*renderer, filter);
        ASSERT_TRUE(gpu);
        SRECT rect {0, kSize, 0, kSize};
        ASSERT_TRUE(gpu->run(*source, rect, 1, 1));
        EXPECT_EQ(rect, (SRECT {0, kSize, 0, kSize}));
        EXPECT_EQ(gpu->passCount(), 2);
        const int32_t cx = (size.columns - 1 + 1) / 2, cy = (size.rows - 1 + 1) / 2;
        std::vector<int> want(kSize * kSize, 0);
        for (int32_t r = 0; r < size.rows; ++r) {
            for (int32_t c = 0; c < size.columns; ++c)
                want[size_t((kCentre + r - cy) * kSize + kCentre - (c - cx))] = int(std::lround(255.0 * (r * size.columns + c + 1) / 100.0));
        }
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                const int v = want[size_t(y * kSize + x)];
                expectNear(result(x, y), {v, v, v, 255}, 1, x, y);
            }
        }
    }
}

// Without clamping, taps beyond the image read the filter's colour: a kernel that takes the
// pixel one to the left and one row on shows the colour along those two edges.
TEST_F(GLFilterTest, UnclampedConvolutionReadsTheColourBeyondTheImage)
{
    auto source = texture(8, 8, std::vector<Pixel>(64, Pixel {255, 0, 0, 255}));
    PlayerConvolutionFilter filter;
    ASSERT_TRUE(filter.resizeMatrix(3, 3));
    filter.matrixX = filter.matrixY = 3;
    std::fill(filter.matrix(), filter.matrix() + 9, 0.0f);
    filter.matrix()[0] = 1;
    filter.clamp = false;
    filter.color = 0xFF0000FF;
    auto gpu = GLFilter::create(*renderer, filter);
    SRECT rect {0, 8, 0, 8};
    ASSERT_TRUE(gpu->run(*source, rect, 1, 1));
    EXPECT_EQ(rect, (SRECT {0, 8, 0, 8}));
    for (auto [x, y] : {std::pair {0, 3}, {4, 7}, {0, 7}})
        EXPECT_EQ(result(x, y), (Pixel {0, 0, 255, 255})) << x << "," << y;
    for (auto [x, y] : {std::pair {1, 0}, {7, 6}, {4, 4}})
        EXPECT_EQ(result(x, y), (Pixel {255, 0, 0, 255})) << x << "," << y;
}

// Quality 0 copies in one pass. A radius of at most 4 pixels blurs in 4 passes (a copy into a
// cleared margin, across, down, back to size grown by the radius); larger ones halve the image
// first, one pass per halving. Weights: a box for quality 1 (blurX 5 spreads a pixel over five
// columns of a fifth each), else Gaussian (computed by blur_reference.py).
TEST_F(GLFilterTest, BlursPlanTheirPassesAndSpreadByTheirWeights)
{
    constexpr int32_t kSize = 16, kCentre = 8;
    std::vector<Pixel> pixels(kSize * kSize, Pixel {0, 0, 0, 0});
    pixels[kCentre * kSize + kCentre] = {255, 255, 255, 255};
    auto source = texture(kSize, kSize, pixels);
    auto blur = [&](int32_t quality, double blurX, double blurY, SRECT& rect, int32_t& passes) {
        PlayerBlurFilter filter;
        filter.quality = quality;
        filter.blurX = blurX;
        filter.blurY = blurY;
        auto gpu = GLFilter::create(*renderer, filter);
        rect = SRECT {0, kSize, 0, kSize};
        EXPECT_TRUE(gpu->run(*source, rect, 1, 1));
        passes = gpu->passCount();
    };
    SRECT rect;
    int32_t passes = 0;
    blur(0, 5, 5, rect, passes);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(rect, (SRECT {0, kSize, 0, kSize}));
    EXPECT_EQ(result(kCentre, kCentre), (Pixel {255, 255, 255, 255}));

    blur(1, 20, 1, rect, passes);
    EXPECT_EQ(passes, 6) << "radius 10: two halvings";
    EXPECT_EQ(rect, (SRECT {-10, kSize + 10, 0, kSize}));

    // Radius 2.5 across, none down (0.5 is no blur): a box of 5 columns.
    blur(1, 5, 1, rect, passes);
    EXPECT_EQ(passes, 4);
    ASSERT_EQ(rect, (SRECT {-3, kSize + 3, 0, kSize}));
    for (int32_t x = kCentre - 3; x <= kCentre + 3; ++x) {
        const int v = std::abs(x - kCentre) <= 2 ? 51 : 0;
        expectNear(result(x + 3, kCentre), {v, v, v, v}, 1, x, kCentre);
        expectNear(result(x + 3, kCentre + 1), {0, 0, 0, 0}, 0, x, kCentre + 1);
    }

    // Radii 3.15 (5 taps) across and 1.05 (3 taps) down, weights from blur_reference.py.
    const double* across = kBlurAcross;
    const double* down = kBlurDown;
    static_assert(std::size(kBlurAcross) == 5 && std::size(kBlurDown) == 3);
    blur(2, 3, 1, rect, passes);
    EXPECT_EQ(passes, 4);
    ASSERT_EQ(rect, (SRECT {-4, kSize + 4, -2, kSize + 2}));
    for (int32_t dy = -3; dy <= 3; ++dy) {
        for (int32_t dx = -5; dx <= 5; ++dx) {
            const bool inside = std::abs(dx) <= 4 && std::abs(dy) <= 2;
            const int v = inside ? int(std::lround(255 * across[size_t(std::abs(dx))] * down[size_t(std::abs(dy))])) : 0;
            expectNear(result(kCentre + dx + 4, kCentre + dy + 2), {v, v, v, v}, 2, dx, dy);
        }
    }
}

// A map whose red channel is 255 everywhere moves every read 2 pixels right at scale 4
// ((255 / 255 - 0.5) x 4); what lies beyond the image is clamped, wrapped or left in place.
TEST_F(GLFilterTest, DisplacementMapsMoveReadsByTheirChannels)
{
    renderer->setFlipY(false);
    constexpr int32_t kWidth = 16, kHeight = 4;
    std::vector<Pixel> pixels;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            pixels.push_back({x * 16, y * 60, 0, 255});
    auto source = texture(kWidth, kHeight, pixels);
    testing::BitmapDataFixture bitmaps;
    PlayerBitmapData& map = bitmaps.make(kWidth, kHeight, false, 0xFFFF8080);
    struct Case {
        int32_t mode;
        int32_t (*read)(int32_t x);
    };
    const Case cases[] = {
        {PlayerDisplacementMapFilter::Clamp, [](int32_t x) { return std::min(x + 2, kWidth - 1); }},
        {PlayerDisplacementMapFilter::Wrap, [](int32_t x) { return (x + 2) % kWidth; }},
        {PlayerDisplacementMapFilter::Ignore, [](int32_t x) { return x + 2 < kWidth ? x + 2 : x; }},
    };
    for (const Case& c : cases) {
        PlayerDisplacementMapFilter filter;
        filter.setMapBitmap(&map);
        filter.componentX = 1;
        filter.componentsChanged();
        filter.scaleX = 4;
        filter.mode = c.mode;
        auto gpu = GLFilter::create(*renderer, filter);
        ASSERT_TRUE(gpu);
        SRECT rect {0, kWidth, 0, kHeight};
        ASSERT_TRUE(gpu->run(*source, rect, 1, 1));
        EXPECT_EQ(rect, (SRECT {0, kWidth, 0, kHeight}));
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                expectNear(result(x, y), pixels[size_t(y * kWidth + c.read(x))], 2, x, y);
        filter.setMapBitmap(nullptr);
    }

    // Wrapping stays within the image where it does not start at the texture's origin.
    std::vector<Pixel> wider;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = -4; x < kWidth + 4; ++x)
            wider.push_back(x >= 0 && x < kWidth ? pixels[size_t(y * kWidth + x)] : Pixel {0, 0, 255, 255});
    auto offsetSource = texture(kWidth + 8, kHeight, wider);
    PlayerDisplacementMapFilter filter;
    filter.setMapBitmap(&map);
    filter.componentX = 1;
    filter.componentsChanged();
    filter.scaleX = 4;
    filter.mode = PlayerDisplacementMapFilter::Wrap;
    auto gpu = GLFilter::create(*renderer, filter);
    SRECT rect {4, kWidth + 4, 0, kHeight};
    ASSERT_TRUE(gpu->run(*offsetSource, rect, 1, 1));
    for (int32_t x = 0; x < kWidth; ++x)
        expectNear(result(x, 1), pixels[size_t(kWidth + (x + 2) % kWidth)], 2, x, 1);
    filter.setMapBitmap(nullptr);
}

// A white 8 x 8 square in a 16 x 16 image, and what a red shadow of a 3-pixel box blur makes of it.
// The reference follows the filter's steps: the mask (alpha, or 1 - alpha for inner shadows, 1
// outside the image), a third of each pixel and its two neighbours across and then down (kept in
// bytes between the passes), moved by the offset, composed by the kind's rule.
class GLShadowFilterTest : public GLFilterTest
{
protected:
    static constexpr int32_t kSize = 16;

    static double alpha(int32_t x, int32_t y) { return x >= 4 && x < 12 && y >= 4 && y < 12 ? 1.0 : 0.0; }

    std::unique_ptr<RendererTexture> square()
    {
        std::vector<Pixel> pixels(kSize * kSize);
        for (int32_t i = 0; i < kSize * kSize; ++i) {
            const int v = alpha(i % kSize, i / kSize) > 0 ? 255 : 0;
            pixels[size_t(i)] = {v, v, v, v};
        }
        return texture(kSize, kSize, pixels);
    }

    static void configure(ShadowFamilyFilter& filter, bool inner, bool knockout, int32_t distance)
    {
        filter.color = 0xFFFF0000;
        filter.quality = 1;
        filter.blurX = filter.blurY = 3;
        filter.angle = 0;
        filter.distance = distance;
        filter.strength = 256;
        filter.inner = inner;
        filter.knockout = knockout;
    }

    void expectShadow(const SRECT& rect, bool inner, bool knockout, int32_t distance, int tolerance)
    {
        const double outside = inner ? 1 : 0;
        auto mask = [&](int32_t x, int32_t y) {
            if (x < 0 || y < 0 || x >= kSize || y >= kSize)
                return outside;
            return inner ? 1 - alpha(x, y) : alpha(x, y);
        };
        auto byte = [](double v) { return std::round(v * 255) / 255; };
        auto across = [&](int32_t x, int32_t y) { return byte((mask(x - 1, y) + mask(x, y) + mask(x + 1, y)) / 3); };
        auto blurred = [&](int32_t x, int32_t y) { return byte((across(x, y - 1) + across(x, y) + across(x, y + 1)) / 3); };
        for (int32_t y = rect.ymin; y < rect.ymax; ++y) {
            for (int32_t x = rect.xmin; x < rect.xmax; ++x) {
                const double shadow = std::min(1.0, blurred(x - distance, y));
                const double a = x >= 0 && y >= 0 && x < kSize && y < kSize ? alpha(x, y) : 0.0;
                const double red = inner && knockout ? shadow * a : shadow * (1 - a);
                const double white = inner && knockout ? 0 : a;
                const int r = int(std::lround(255 * (red + white))), gb = int(std::lround(255 * white));
                expectNear(result(x - rect.xmin, y - rect.ymin), {r, gb, gb, r}, tolerance, x, y);
            }
        }
    }
};

// With knockout and inner the shadow shows only inside the object; a plain one lies under it,
// moved by its distance.
TEST_F(GLShadowFilterTest, DropShadowsComposeTheBlurredMaskByTheirFlags)
{
    auto source = square();
    struct Case {
        bool inner, knockout;
        int32_t distance;
        SRECT rect;
    };
    for (const Case c : {Case {true, true, 0, {-2, 18, -2, 18}}, Case {false, false, 2, {0, 20, -2, 18}}}) {
        ShadowFamilyFilter filter(PlayerFilter::DropShadow);
        configure(filter, c.inner, c.knockout, c.distance);
        auto gpu = GLFilter::create(*renderer, filter);
        ASSERT_TRUE(gpu);
        SRECT rect {0, kSize, 0, kSize};
        ASSERT_TRUE(gpu->run(*source, rect, 1, 1));
        ASSERT_EQ(rect, c.rect) << c.inner;
        expectShadow(rect, c.inner, c.knockout, c.distance, 3);
    }
}

// A gradient glow colours the mask through its ramp: from transparent to red it is the red glow; a
// gradient without colours becomes one transparent stop at 255, and only the object shows.
TEST_F(GLShadowFilterTest, GradientGlowsColourTheMaskThroughTheirRamp)
{
    auto source = square();
    for (const bool coloured : {true, false}) {
        PlayerGradientFilter filter(false);
        configure(filter, false, false, 0);
        if (coloured) {
            filter.stopCount = 2;
            filter.ratios[1] = 255;
            filter.colors[0] = 0x00FF0000;
            filter.colors[1] = 0xFFFF0000;
        }
        auto gpu = GLFilter::create(*renderer, filter);
        ASSERT_TRUE(gpu);
        SRECT rect {0, kSize, 0, kSize};
        ASSERT_TRUE(gpu->run(*source, rect, 1, 1));
        ASSERT_EQ(rect, (SRECT {-2, 18, -2, 18}));
        if (coloured) {
            expectShadow(rect, false, false, 0, 4);
            continue;
        }
        EXPECT_EQ(filter.stopCount, 1);
        EXPECT_EQ(filter.ratios[0], 255);
        EXPECT_EQ(filter.colors[0], 0u);
        EXPECT_EQ(result(5, 10), (Pixel {0, 0, 0, 0})) << "beside the object";
        EXPECT_EQ(result(10, 10), (Pixel {255, 255, 255, 255}));
    }
}

} // namespace
} // namespace render
