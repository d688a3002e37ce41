#include "render/soft/geometry/Layer3DTransform.h"

#include <gtest/gtest.h>

namespace render {
namespace {

Layer3DTransform numberedOutline(uint8_t count)
{
    Layer3DTransform record;
    for (int i = 0; i < Layer3DTransform::kOutlineCapacity; ++i)
        record.outline[i] = {i + 0.5f, -i - 0.25f, float(i), 1.0f + i};
    record.outline[0] = {10.5f, -3.25f, 0.75f, 2.0f};
    record.outlineCount = count;
    return record;
}

// Only the vertices in use move, by the whole offset in single precision; depth, w, the count
// and the unused entries keep their values. A count beyond the outline's room stops at its end.
TEST(Layer3DTransformTest, TranslatingMovesOnlyTheOutlinesVerticesInUse)
{
    for (uint8_t count : {0, 3, 10, 255}) {
        Layer3DTransform record = numberedOutline(count);
        const Layer3DTransform before = record;
        record.translateOutline(-2, 4);
        EXPECT_EQ(record.outlineCount, count);
        for (int i = 0; i < Layer3DTransform::kOutlineCapacity; ++i) {
            const bool moved = i < count;
            EXPECT_EQ(record.outline[i].x, before.outline[i].x + (moved ? -2.0f : 0.0f)) << int(count) << " " << i;
            EXPECT_EQ(record.outline[i].y, before.outline[i].y + (moved ? 4.0f : 0.0f)) << int(count) << " " << i;
            EXPECT_EQ(record.outline[i].z, before.outline[i].z);
            EXPECT_EQ(record.outline[i].w, before.outline[i].w);
        }
        if (count > 0) {
            EXPECT_EQ(record.outline[0].x, 8.5f);
            EXPECT_EQ(record.outline[0].y, 0.75f);
        }
    }
}

} // namespace
} // namespace render
