// The glyph atlas: packing, pages per frame, merging, and glyph quads drawn on Mesa.

#include "render/gpu/GPUImageAtlas.h"
#include "tests/render/gpu/RendererFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace render {
namespace {

using display::SRECT;

struct FakeGlyph final : GPUGlyphImage
{
    FakeGlyph(int32_t w, int32_t h) : w_(w), h_(h), pixels_(size_t(w) * size_t(h), 255) {}
    int32_t width() const override { return w_; }
    int32_t height() const override { return h_; }
    const uint8_t* pixels() const override { return pixels_.data(); }
    void retain() override { ++references; }
    void release() override { --references; }

    int32_t references = 0;

private:
    int32_t w_, h_;
    std::vector<uint8_t> pixels_;
};

// The best fit of the free rectangles is taken; what is left splits into a strip below or to the
// right, and a strip of 7 pixels or less is never used.
TEST(GPUAtlasPackerTest, StripsOfSevenPixelsOrLessStayUnused)
{
    struct Case {
        int32_t firstHeight;
        int32_t x, y;
        SRECT used;
    };
    // 100 x 505 leaves 7 pixels below (dropped): the next 100 x 7 goes to the right; 100 x 504
    // leaves 8 (kept): it goes below.
    for (const Case c : {Case {505, 100, 0, {0, 200, 0, 505}}, Case {504, 0, 504, {0, 100, 0, 511}}}) {
        GPUAtlasPacker packer;
        packer.reset(512, 512);
        ASSERT_TRUE(packer.allocate(100, c.firstHeight));
        const auto second = packer.allocate(100, 7);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->x, c.x) << c.firstHeight;
        EXPECT_EQ(second->y, c.y) << c.firstHeight;
        EXPECT_EQ(packer.usedBounds(), c.used);
    }
    GPUAtlasPacker full;
    full.reset(512, 512);
    const auto page = full.allocate(512, 512);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->x + page->y, 0);
    EXPECT_FALSE(full.allocate(1, 1));
}

class GPUImageAtlasTest : public testing::RendererFixture
{
protected:
    GPUImageAtlasTest() : RendererFixture(32, 0xFF000000) {}
};

// A 512 x 512 glyph fills a page; one pixel more is not drawn through the atlas. A page drawn in a
// frame takes no new glyph, so the next goes to a new page; at the next frame two pages that fit
// together in half a page merge, keeping their glyphs.
TEST_F(GPUImageAtlasTest, PagesFillCloseAndMerge)
{
    // The glyphs outlive the atlas, which releases what it holds when it goes.
    FakeGlyph huge(513, 10), whole(512, 512), a(200, 200), b(200, 180);
    GPUImageAtlas atlas(*renderer);
    atlas.addQuad(huge, {0, 10, 0, 10}, 0xFFFFFFFF);
    atlas.flush();
    EXPECT_EQ(atlas.pageCount(), 0);
    EXPECT_EQ(huge.references, 0);

    atlas.addQuad(whole, {0, 32, 0, 32}, 0xFFFFFFFF);
    atlas.flush();
    ASSERT_EQ(atlas.pageCount(), 1);
    EXPECT_EQ(atlas.pageUsedBounds(0), (SRECT {0, 512, 0, 512}));
    EXPECT_TRUE(atlas.pageClosed(0));
    atlas.purge();
    EXPECT_EQ(whole.references, 0);

    atlas.beginFrame();
    atlas.addQuad(a, {0, 10, 0, 10}, 0xFFFFFFFF);
    atlas.flush();
    atlas.addQuad(b, {10, 20, 0, 10}, 0xFFFFFFFF);
    atlas.flush();
    EXPECT_EQ(atlas.pageCount(), 2);
    EXPECT_NE(atlas.pageOf(a), atlas.pageOf(b));
    atlas.beginFrame();
    ASSERT_EQ(atlas.pageCount(), 1);
    EXPECT_FALSE(atlas.pageClosed(0));
    EXPECT_EQ(atlas.pageOf(a), 0);
    EXPECT_EQ(atlas.pageOf(b), 0);
    EXPECT_EQ(a.references, 1);
    EXPECT_EQ(b.references, 1);
}

// Each quad paints its colour where its glyph covers the destination.
TEST_F(GPUImageAtlasTest, GlyphQuadsPaintTheirColour)
{
    FakeGlyph glyph(8, 8);
    GPUImageAtlas atlas(*renderer);
    atlas.addQuad(glyph, {4, 12, 4, 12}, 0xFFFF0000);
    atlas.addQuad(glyph, {20, 28, 4, 12}, 0xFF00FF00);
    atlas.flush();
    EXPECT_EQ(target->pixel(8, 8), (std::vector<int> {255, 0, 0, 255}));
    EXPECT_EQ(target->pixel(24, 8), (std::vector<int> {0, 255, 0, 255}));
    EXPECT_EQ(target->pixel(16, 8), (std::vector<int> {0, 0, 0, 255}));
    EXPECT_EQ(target->pixel(8, 20), (std::vector<int> {0, 0, 0, 255}));
    EXPECT_EQ(glyph.references, 1) << "one entry for both quads";
}

} // namespace
} // namespace render
