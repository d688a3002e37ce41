#include "display/DisplayList.h"
#include "display/RenderRoot.h"

#include <gtest/gtest.h>

#include <vector>

namespace display {
namespace {

struct Region {
    RenderRoot root {nullptr};
    Region()
    {
        root.regionEnabled = true;
        root.updateStageRect();
    }
    std::vector<SRECT> add(std::initializer_list<SRECT> rects)
    {
        for (const SRECT& r : rects)
            root.invalidateRect(r, false);
        return {root.dirtyRects, root.dirtyRects + root.dirtyCount};
    }
};

bool overlapStrictly(const SRECT& a, const SRECT& b)
{
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

bool inside(const SRECT& r, int32_t x, int32_t y)
{
    return r.xmin <= x && x < r.xmax && r.ymin <= y && y < r.ymax;
}

TEST(DirtyRegion, MergeRules)
{
    struct Case {
        const char* what;
        std::vector<SRECT> added;
        std::vector<SRECT> expected;
    };
    const std::vector<Case> cases = {
        {"equal ones merge unforced", {{10, 20, 10, 20}, {10, 20, 10, 20}}, {{10, 20, 10, 20}}},
        {"three disjoint stay", {{0, 10, 0, 10}, {100, 110, 0, 10}, {500, 510, 500, 510}}, {{0, 10, 0, 10}, {100, 110, 0, 10}, {500, 510, 500, 510}}},
        {"a fourth forces the cheapest merge", {{0, 10, 0, 10}, {100, 110, 0, 10}, {500, 510, 500, 510}, {20, 30, 0, 10}},
            {{0, 30, 0, 10}, {100, 110, 0, 10}, {500, 510, 500, 510}}},
        {"outside the stage is dropped", {{3000, 3100, 0, 10}}, {}},
        {"crossing the stage edge is clipped", {{1990, 2100, -5, 10}}, {{1990, 2000, 0, 10}}},
    };
    for (const Case& c : cases) {
        Region region;
        for (const SRECT& r : c.added)
            region.root.invalidateRect(r, false);
        EXPECT_EQ(std::vector<SRECT>(region.root.dirtyRects, region.root.dirtyRects + region.root.dirtyCount), c.expected) << c.what;
    }
}

TEST(DirtyRegion, FiveOverlappingLeaveAtMostThreeAndExpandGrowsByTwoPixels)
{
    Region region;
    for (int i = 0; i < 5; ++i)
        region.root.invalidateRect({i * 7, i * 7 + 40, i * 9, i * 9 + 25 + i}, false);
    EXPECT_LE(region.root.dirtyCount, 3);
    EXPECT_EQ(region.root.dirtyBounds, (SRECT {0, 68, 0, 65}));

    Region grown;
    grown.root.raster.pixelScale = 4;
    grown.root.updateStageRect();
    grown.root.invalidateRect({100, 200, 100, 200}, true);
    ASSERT_EQ(grown.root.dirtyCount, 1);
    EXPECT_EQ(grown.root.dirtyRects[0], (SRECT {92, 208, 92, 208}));
}

TEST(DirtyRegion, OverlappingPairIsSplitIntoDisjointCover)
{
    Region region;
    const SRECT a {0, 1000, 0, 100}, b {900, 1000, 0, 1000};
    region.add({a, b});
    ASSERT_EQ(region.root.dirtyCount, 2) << "union too large to merge";
    RenderRoot::prepareRects(region.root.dirtyCount, region.root.dirtyRects, region.root.dirtyAreas);
    ASSERT_EQ(region.root.dirtyCount, 2);
    const SRECT p = region.root.dirtyRects[0], q = region.root.dirtyRects[1];
    EXPECT_FALSE(overlapStrictly(p, q));
    for (const SRECT& r : {a, b}) {
        for (int32_t x = r.xmin; x < r.xmax; x += 50) {
            for (int32_t y = r.ymin; y < r.ymax; y += 50)
                EXPECT_TRUE(inside(p, x, y) || inside(q, x, y)) << x << "," << y;
        }
    }
}

TEST(DirtyRegion, SuspendedOrDisabledRecordsNothing)
{
    DisplayList list(nullptr);
    RenderRoot& root = *list.renderRoot();
    list.invalidateAll();
    EXPECT_EQ(root.dirtyCount, 0) << "no target yet";
    root.regionEnabled = true;
    root.suspended = true;
    list.invalidateAll();
    list.invalidateRect({0, 10, 0, 10});
    EXPECT_EQ(root.dirtyCount, 0);
    root.suspended = false;
    list.invalidateAll();
    EXPECT_EQ(root.dirtyCount, 1);
}

// A layer keeps up to four changed parts: overlapping ones merge, a fifth apart from the rest merges the
// pair whose union adds least, and every change stays covered.
TEST(LayerChanges, UpToFourPartsApartAndEveryChangeCovered)
{
    RenderRoot layer {nullptr};
    const SRECT changes[] = {{0, 10, 0, 10}, {5, 12, 2, 9}, {100, 110, 0, 10}, {0, 10, 100, 110},
                             {100, 110, 100, 110}, {200, 204, 0, 10}};
    layer.addChangedRect(changes[0]);
    layer.addChangedRect(changes[1]);
    EXPECT_EQ(layer.changedCount, 1);
    EXPECT_EQ(layer.changedRects[0], (SRECT {0, 12, 0, 10})) << "the overlapping pair merged";
    for (const SRECT& r : changes)
        layer.addChangedRect(r);
    EXPECT_EQ(layer.changedCount, 4);
    EXPECT_EQ(layer.changedRects[0], (SRECT {0, 110, 0, 10})) << "the sixth merged the pair adding least";
    EXPECT_EQ(layer.changedRect, (SRECT {0, 204, 0, 110}));
    for (const SRECT& r : changes) {
        bool covered = false;
        for (int32_t i = 0; i < layer.changedCount; ++i)
            covered = covered || rectIntersect(r, layer.changedRects[i]) == r;
        EXPECT_TRUE(covered) << r.xmin << "," << r.ymin;
    }
    layer.clearChanged();
    EXPECT_EQ(layer.changedCount, 0);
    EXPECT_TRUE(layer.changedRect.isEmpty());
}

TEST(LayerBounds, SnapOutwardsToTheRasterGridAndOlderContentReachesFurther)
{
    struct Case {
        SRECT bounds;
        int32_t scale;
        int32_t version;
        SRECT snapped;
    };
    for (const Case& c : {Case {{5, 9, 1, 6}, 4, 9, {4, 12, 0, 8}}, Case {{5, 9, 1, 6}, 4, 8, {4, 15, 0, 11}},
                          Case {{-5, -4, -9, 0}, 4, 10, {-8, -4, -12, 0}}, Case {{3, 7, 2, 9}, 1, 6, {3, 7, 2, 9}},
                          Case {SRECT(), 4, 10, {0, 0, 0, 0}}, Case {SRECT(), 4, 8, {0, 0, 0, 0}}}) {
        const SRECT out = RenderRoot::snapLayerBounds(c.bounds, c.scale, c.version);
        EXPECT_EQ(out, c.snapped) << c.bounds.xmin << " at " << c.scale << ", version " << c.version;
        EXPECT_FALSE(out.isEmpty()) << "nothing drawn is a rectangle at the origin, not an empty one";
    }
}

} // namespace
} // namespace display
