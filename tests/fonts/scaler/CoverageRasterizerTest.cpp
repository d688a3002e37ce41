#include "FontTestSupport.h"

#include "fonts/scaler/CoverageRasterizer.h"
#include "fonts/scaler/GlyphBitmap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace fonts {
namespace {

constexpr int32_t kCoveragePixel = 65536;

using Polygon = std::vector<OutlinePoint>;

struct Rendered
{
    int32_t left, top, width, height;
    std::vector<uint8_t> bytes;
};

class CoverageRasterizerTest : public ::testing::Test
{
protected:
    CoverageRasterizerTest() { rasterizer.init(&allocator, &error); }
    ~CoverageRasterizerTest() override { rasterizer.release(); }

    void draw(const std::vector<Polygon>& polygons)
    {
        rasterizer.reset();
        for (const Polygon& polygon : polygons) {
            rasterizer.sink.emit({OutlineElement::kMove, rasterizer.current, polygon[0], {}, {}});
            for (size_t i = 1; i <= polygon.size(); ++i)
                rasterizer.sink.emit({OutlineElement::kLine, rasterizer.current, polygon[i % polygon.size()], {}, {}});
        }
        rasterizer.finish();
    }

    Rendered render(const std::vector<Polygon>& polygons)
    {
        draw(polygons);
        Rendered out{rasterizer.left, rasterizer.top, rasterizer.right - rasterizer.left,
                     rasterizer.bottom - rasterizer.top, {}};
        out.bytes.assign(rasterizer.bitmapSize(), 0xEE);
        GlyphBitmap bitmap{};
        bitmap.capacity = out.bytes.size();
        bitmap.buffer = out.bytes.data();
        rasterizer.render(&bitmap);
        return out;
    }

    static Polygon box(double x0, double y0, double x1, double y1)
    {
        const auto p = [](double x, double y) { return OutlinePoint{int32_t(x * kCoveragePixel), int32_t(y * kCoveragePixel)}; };
        return {p(x0, y0), p(x1, y0), p(x1, y1), p(x0, y1)};
    }

    testing::CountingAllocator allocator;
    EngineError error = 0;
    CoverageRasterizer rasterizer;
};

TEST_F(CoverageRasterizerTest, SquaresCoverExactlyUnderTheNonZeroRule)
{
    struct Case
    {
        const char* name;
        std::vector<Polygon> polygons;
        int32_t left, top, width, height;
        std::vector<uint8_t> bytes;
    };
    Polygon inner = box(1, 1, 2, 2);
    Polygon reversed(inner.rbegin(), inner.rend());
    const Case cases[] = {
        {"2x2 on whole pixels", {box(0, 0, 2, 2)}, 0, 0, 2, 2, {255, 255, 255, 255}},
        {"half-pixel offset", {box(0.5, 0, 1.5, 1)}, 0, 0, 2, 1, {128, 128}},
        {"same-direction overlap", {box(0, 0, 2, 1), box(1, 0, 3, 1)}, 0, 0, 3, 1, {255, 255, 255}},
        {"opposite inner square", {box(0, 0, 3, 3), reversed}, 0, 0, 3, 3, {255, 255, 255, 255, 0, 255, 255, 255, 255}},
        {"quarter pixel", {box(-0.5, -0.5, 0, 0)}, -1, -1, 1, 1, {64}},
        {"wide run filled between cells", {box(0.5, 0.5, 6.5, 1)}, 0, 0, 7, 1, {64, 128, 128, 128, 128, 128, 64}},
    };
    for (const Case& c : cases) {
        const Rendered r = render(c.polygons);
        EXPECT_EQ(error, 0u) << c.name;
        EXPECT_EQ((std::vector{r.left, r.top, r.width, r.height}), (std::vector{c.left, c.top, c.width, c.height}))
            << c.name;
        EXPECT_EQ(r.bytes, c.bytes) << c.name;
    }
}

TEST_F(CoverageRasterizerTest, RandomPolygonsMatchTheirExactArea)
{
    std::ifstream in(testing::fixturePath("coverage-polygons.txt"));
    ASSERT_TRUE(in) << "made at build time by make_coverage.py";
    std::string word;
    int polygons = 0;
    while (in >> word) {
        ASSERT_EQ(word, "polygon");
        size_t count = 0;
        in >> count;
        Polygon polygon(count);
        for (OutlinePoint& p : polygon)
            in >> p.x >> p.y;
        int32_t left, top, right, bottom;
        in >> word >> left >> top >> right >> bottom;
        const Rendered r = render({polygon});
        ASSERT_EQ((std::vector{r.left, r.top, r.width, r.height}),
                  (std::vector{left, top, right - left, bottom - top}));
        for (size_t i = 0; i < r.bytes.size(); ++i) {
            int64_t area = 0;
            in >> area;
            const double exact = double(area) / kCoveragePixel * 255;
            EXPECT_NEAR(r.bytes[i], exact, 1.0) << "polygon " << polygons << " pixel " << i;
        }
        ++polygons;
    }
    EXPECT_EQ(polygons, 40);
}

TEST_F(CoverageRasterizerTest, SubpixelPaddingAndMonochromePacking)
{
    rasterizer.left = 10;
    rasterizer.right = 20;
    rasterizer.padForSubpixels(CoverageRasterizer::kSubpixel, 0);
    EXPECT_EQ(rasterizer.left, 6);
    EXPECT_EQ(rasterizer.right, 24);
    rasterizer.left = 10;
    rasterizer.right = 20;
    rasterizer.padForSubpixels(CoverageRasterizer::kSubpixel, CoverageRasterizer::kLightSubpixelFilter);
    EXPECT_EQ(rasterizer.left, 9);
    EXPECT_EQ(rasterizer.right, 21);

    std::vector<uint8_t> rows = {255, 0, 200, 0, 0, 0, 0, 127, 128, //
                                 0, 0, 0, 0, 0, 0, 0, 0, 255};
    GlyphBitmap bitmap{9, 2, 0, 0, 0, 0, 9, rows.size(), rows.data()};
    packMonochrome(&bitmap, 128);
    EXPECT_EQ(bitmap.rowBytes, 2);
    EXPECT_EQ((std::vector<uint8_t>(rows.begin(), rows.begin() + 4)), (std::vector<uint8_t>{0xA0, 0x80, 0x00, 0x80}));
}

TEST_F(CoverageRasterizerTest, LcdFiltersSpreadOneSubpixel)
{
    std::vector<uint8_t> row = {0, 0, 255, 0, 0};
    applyLcdFilter5(row.data(), 5);
    EXPECT_EQ(row, (std::vector<uint8_t>{7, 78, 85, 78, 7}));
    row = {0, 255, 0};
    applyLcdFilter3(row.data(), 3);
    EXPECT_EQ(row, (std::vector<uint8_t>{85, 85, 85}));
}

TEST_F(CoverageRasterizerTest, FarPointsAndShortBuffersFail)
{
    draw({box(0, 0, 32767.5, 1)});
    EXPECT_EQ(errorKind(error), ErrorKind::numericOverflow);
    EXPECT_EQ(rasterizer.bitmapSize(), 0u);

    error = 0;
    draw({box(0, 0, 2, 2)});
    uint8_t small[3];
    GlyphBitmap bitmap{};
    bitmap.capacity = sizeof small;
    bitmap.buffer = small;
    rasterizer.render(&bitmap);
    EXPECT_EQ(errorKind(error), ErrorKind::limitExceeded);
}

} // namespace
} // namespace fonts
