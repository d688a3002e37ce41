// Script-drawn triangle meshes: what a batch keeps of the caller's arrays, and how it draws.

#include "display/render/RenderTransform.h"
#include "render/gpu/RendererTexture.h"
#include "render/gpu/TriangleBatch.h"
#include "tests/render/gpu/RendererFixture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace render {
namespace {

TEST(TriangleBatchTest, OutOfRangeIndicesEndTheBatchAtAWholeTriangle)
{
    const GPUBitmapFill fill;
    struct Case {
        int32_t vertexCount;
        std::vector<int32_t> indices;
        int32_t keptVertices;
        int32_t keptIndices;
    };
    std::vector<int32_t> many(300);
    std::iota(many.begin(), many.end(), 0);
    std::vector<int32_t> broken = many;
    broken[200] = 70000;
    for (const Case& c : {Case {4, {0, 1, 2, 2, 1, 7}, 4, 3}, Case {4, {0, 1, 2, -1, 1, 2}, 4, 3}, Case {70000, many, 300, 0},
                          Case {70000, broken, 198, 0}, Case {7, {}, 7, 0}}) {
        std::vector<float> xy(size_t(c.vertexCount) * 2, 1.0f);
        TriangleBatchBuilder builder;
        builder.setVertices(xy.data(), c.vertexCount);
        builder.setIndices(c.indices.data(), int32_t(c.indices.size()));
        builder.setFill(&fill);
        auto batch = builder.build();
        ASSERT_TRUE(batch);
        EXPECT_EQ(batch->vertexCount(), c.keptVertices) << c.vertexCount << " " << c.indices.size();
        EXPECT_EQ(batch->indexCount(), c.keptIndices) << c.vertexCount << " " << c.indices.size();
        EXPECT_EQ(builder.vertices, nullptr) << "emptied";
    }
}

TEST(TriangleBatchTest, VerticesTakeTheirTextureCoordinates)
{
    GPUBitmapFill fill;
    fill.repeat = 1;
    fill.matrix[4] = 7;
    const float xy[6] = {0, 0, 1, 0, 0, 1};
    const float uv[6] = {0.5f, 0.25f, 1, 0, 0, 1};
    TriangleBatchBuilder builder;
    const int32_t indices[3] = {0, 1, 2};
    builder.setVertices(xy, 3);
    builder.setIndices(indices, 3);
    builder.setUVT(uv, 2);
    builder.setFill(&fill);
    auto batch = builder.build();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->memoryUsage(), 66);
    EXPECT_EQ(std::vector<float>(batch->vertices.begin(), batch->vertices.begin() + 5), (std::vector<float> {0, 0, 0.5f, 0.25f, 1}));
    EXPECT_TRUE(batch->fill.perVertexUVT);
    EXPECT_TRUE(batch->fill.hasTextureMatrix);
    EXPECT_EQ(batch->fill.repeat, 1);

    // Without texture coordinates every vertex has (0, 0, 1) and the fill keeps its matrix.
    builder.setVertices(xy, 3);
    builder.setFill(&fill);
    batch = builder.build();
    ASSERT_TRUE(batch);
    EXPECT_EQ(std::vector<float>(batch->vertices.begin() + 5, batch->vertices.begin() + 10), (std::vector<float> {1, 0, 0, 0, 1}));
    EXPECT_FALSE(batch->fill.perVertexUVT);
    EXPECT_EQ(batch->fill.matrix[4], 7);

    // Nothing to draw or nothing to paint with: no batch, and the builder keeps what it had.
    builder.setVertices(xy, 0);
    builder.setFill(&fill);
    EXPECT_FALSE(builder.build());
    builder.setVertices(xy, 3);
    builder.setFill(nullptr);
    EXPECT_FALSE(builder.build());
    EXPECT_EQ(builder.vertices, xy);
}

class TriangleBatchDrawTest : public testing::RendererFixture
{
protected:
    TriangleBatchDrawTest() : RendererFixture(32) {}
};

// Seven vertices draw two triangles; culling keeps one face of a triangle or the other.
TEST_F(TriangleBatchDrawTest, BatchesDrawTheirTrianglesWithTheirCulling)
{
    ASSERT_TRUE(renderer->pushTarget(*target));
    RendererTexture texture(*renderer, 0);
    ASSERT_TRUE(texture.allocate(1, 1, 15));
    const uint8_t green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(texture.upload(0, 0, 1, 1, green, 4, 15));
    GPUBitmapFill fill;
    fill.texture = &texture;
    display::RenderTransform state;
    state.matrix = display::MATRIX::scaleFixed(20 << 16, 20 << 16);
    const std::vector<int> painted {0, 255, 0, 255};

    const float seven[14] = {0, 0, 16, 0, 0, 16, 32, 32, 16, 32, 32, 16, 5, 5};
    for (const int32_t culling : {0, 1, -1}) {
        renderer->clear(nullptr, 0xFF000000);
        TriangleBatchBuilder builder;
        builder.setVertices(culling == 0 ? seven : seven + 6, culling == 0 ? 7 : 3);
        builder.setCulling(culling);
        builder.setFill(&fill);
        auto batch = builder.build();
        ASSERT_TRUE(batch);
        ASSERT_TRUE(batch->draw(*renderer, state));
        if (culling == 0) {
            EXPECT_EQ(target->pixel(3, 3), painted);
            EXPECT_EQ(target->pixel(28, 28), painted);
            EXPECT_NE(target->pixel(16, 4), painted);
        } else {
            // Clockwise with rows counted down: the back face here.
            EXPECT_EQ(target->pixel(28, 28) == painted, culling < 0) << culling;
        }
    }
}

} // namespace
} // namespace render
