#include "display/bitmap/BitmapCache.h"

#include "tests/display/bitmap/BitmapTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace display {
namespace {

using testing::TestBitmapServices;
using testing::bitmapFixture;

// An item of fixed size whose purge is recorded.
class FixedItem final : public BitmapCacheItem {
public:
    FixedItem(BitmapCache* cache, uint32_t size) : BitmapCacheItem(cache), size_(size) {}
    int32_t kind() const override { return Image; }
    uint32_t byteSize() const override { return size_; }
    bool canPurge() const override { return purgeable; }
    void purge() override
    {
        ++purges;
        removeFromCache();
    }
    void decode() override {}

    bool purgeable = true;
    int purges = 0;

private:
    uint32_t size_;
};

class RecordingSampler final : public BitmapCacheSampler {
public:
    void allocated(const BitmapCacheItem*, const char* name, uint32_t bytes) override
    {
        events.push_back(std::string("+") + name + " " + std::to_string(bytes));
    }
    void released(const BitmapCacheItem*, uint32_t bytes) override { events.push_back("-" + std::to_string(bytes)); }
    std::vector<std::string> events;
};

TEST(BitmapCache, AgePurgesWhatWasNotUsedForMaxAgeFrames)
{
    BitmapCache cache(4);
    FixedItem old(&cache, 100);
    FixedItem busy(&cache, 50);
    cache.setUseStamp(10);
    old.markUsed();
    busy.markUsed();
    while (cache.useStamp() < 310) {
        cache.tick();
        busy.touch();
    }
    EXPECT_EQ(old.purges, 0);
    cache.tick();  // the tick of stamp 310
    EXPECT_EQ(old.purges, 1);
    EXPECT_FALSE(old.linked());
    EXPECT_EQ(busy.purges, 0);
    EXPECT_EQ(cache.bytes(0), 50u);
}

// A holder letting go purges what the frame's age purge would take, or anything when forced, never what cannot
// be purged; the item counts as used now either way.
TEST(BitmapCache, ReleaseTakesWhatTheAgePurgeWouldOrAnythingWhenForced)
{
    const struct {
        uint32_t age;
        bool force;
        bool purgeable;
        bool purged;
    } cases[] = {{0, false, true, false},  {299, false, true, false}, {300, false, true, true},
                 {1000, false, true, true}, {300, false, false, false}, {0, true, true, true},
                 {0, true, false, false}};
    auto usedAgo = [](BitmapCache& cache, FixedItem& item, uint32_t age, bool purgeable) {
        cache.setUseStamp(7);
        item.markUsed();
        item.purgeable = purgeable;
        cache.setUseStamp(7 + age);
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.age) + " frames" + (c.force ? ", forced" : "") +
                                  (c.purgeable ? "" : ", held");
        BitmapCache cache(4);
        FixedItem item(&cache, 10);
        usedAgo(cache, item, c.age, c.purgeable);
        EXPECT_EQ(cache.release(item, c.force), c.purged) << label;
        EXPECT_EQ(item.purges, c.purged ? 1 : 0) << label;
        EXPECT_EQ(item.linked(), !c.purged) << label;
        EXPECT_EQ(item.lastUse(), cache.useStamp()) << label;
        if (c.force)
            continue;
        // The end of the same frame purges the same items.
        BitmapCache ticked(4);
        FixedItem twin(&ticked, 10);
        usedAgo(ticked, twin, c.age, c.purgeable);
        ticked.tick();
        EXPECT_EQ(twin.purges, item.purges) << label;
    }
}

TEST(BitmapCache, AddingALinkedItemMovesItWithoutReportOrRecount)
{
    BitmapCache cache(4);
    RecordingSampler sampler;
    cache.setSampler(&sampler);
    FixedItem a(&cache, 10);
    FixedItem b(&cache, 20);
    a.markUsed();
    b.markUsed();
    EXPECT_EQ(cache.head(), &b);
    a.markUsed();
    EXPECT_EQ(cache.head(), &a);
    EXPECT_EQ(cache.tail(), &b);
    EXPECT_EQ(cache.bytes(0), 30u);
    EXPECT_EQ(cache.bytes(BitmapCacheItem::Image), 30u);
    EXPECT_EQ(cache.count(BitmapCacheItem::Image), 2u);
    EXPECT_EQ(sampler.events, (std::vector<std::string>{"+.mem.bitmap.image 10", "+.mem.bitmap.image 20"}));
    b.removeFromCache();
    EXPECT_EQ(sampler.events.back(), "-20");
    EXPECT_EQ(cache.count(BitmapCacheItem::Image), 1u);
}

TEST(BitmapCache, PurgeBytesStopsOnceEnoughIsFreeAndSkipsWhatCannotGo)
{
    BitmapCache cache(4);
    FixedItem oldest(&cache, 100);
    FixedItem kept(&cache, 100);
    FixedItem newest(&cache, 100);
    oldest.markUsed();
    kept.markUsed();
    newest.markUsed();
    kept.purgeable = false;
    EXPECT_EQ(cache.purgeBytes(150), 200u);
    EXPECT_EQ(oldest.purges, 1);
    EXPECT_EQ(kept.purges, 0);
    EXPECT_EQ(newest.purges, 1);
    EXPECT_EQ(cache.purgeOlderThan(0xFFFFFFFF), 0u);
}

TEST(BitmapCache, LockedAndPinnedBitmapsSurviveAFullPurge)
{
    TestBitmapServices services(4);
    testing::TagMovie movie(bitmapFixture("lossless36.tag"));
    auto locked = movie.bitmap();
    auto pinned = movie.bitmap();
    auto idle = movie.bitmap();
    for (auto* bitmap : {locked.get(), pinned.get(), idle.get()}) {
        ASSERT_TRUE(bitmap->decodeNow(services, false));
        ASSERT_TRUE(bitmap->hasPixels());
    }
    locked->lockBits(false);
    pinned->pin();
    services.cache.purgeOlderThan(0xFFFFFFFF);
    EXPECT_TRUE(locked->hasPixels());
    EXPECT_TRUE(pinned->hasPixels());
    EXPECT_FALSE(idle->hasPixels());
    // A purged bitmap decodes again on its next use.
    idle->lockBits(false);
    EXPECT_NE(idle->pixels(), nullptr);
    idle->unlockBits();
    locked->unlockBits();
}

TEST(BitmapLevels, HalvingStopsAtAnOddSize)
{
    TestBitmapServices services;
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.createPixels(SBitmapCore::Premultiplied32, 64, 48, nullptr, false, false));
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (SBitmapCore* level = bitmap.nextLevelOf(services); level; level = level->nextLevelOf(services))
        sizes.emplace_back(level->width(), level->height());
    EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{32, 24}, {16, 12}, {8, 6}, {4, 3}}));
    SBitmapCore noMips;
    ASSERT_TRUE(noMips.createPixels(SBitmapCore::Premultiplied32, 64, 48, nullptr, false, true));
    EXPECT_EQ(noMips.nextLevelOf(services), nullptr);
}

// Every level against python's 2 x 2 box averages, from pixels in memory and straight from the tag.
TEST(BitmapLevels, ReducedLevelsEqualBoxAverages)
{
    TestBitmapServices services;
    const std::vector<uint8_t> top = bitmapFixture("levels.0");
    ASSERT_EQ(top.size(), 64u * 48u * 4u);
    SBitmapCore memory;
    ASSERT_TRUE(memory.createPixels(SBitmapCore::Premultiplied32, 64, 48, nullptr, false, false));
    memory.lockBits(true);
    std::memcpy(memory.pixels(), top.data(), top.size());
    memory.unlockBits();

    testing::TagMovie movie(bitmapFixture("levels.tag"));
    auto tagged = movie.bitmap();
    ASSERT_TRUE(tagged->decodeNow(services, true));
    EXPECT_EQ(tagged->width(), 64);

    for (SBitmapCore* bitmap : {&memory, tagged.get()}) {
        int n = 1;
        for (SBitmapCore* level = bitmap->nextLevelOf(services); level; level = level->nextLevelOf(services), ++n) {
            const std::vector<uint8_t> expected = bitmapFixture("levels." + std::to_string(n));
            level->lockBits(false);
            ASSERT_NE(level->pixels(), nullptr) << n;
            ASSERT_EQ(expected.size(), std::size_t(level->rowBytes()) * std::size_t(level->height()));
            EXPECT_EQ(std::memcmp(level->pixels(), expected.data(), expected.size()), 0) << "level " << n;
            level->unlockBits();
        }
        EXPECT_EQ(n, 5);
    }
    // Levels of the tagged bitmap came from reduced decodes: the top was never decoded.
    EXPECT_FALSE(tagged->hasPixels());
}

TEST(BitmapLevels, InvalidatedPartsFollowTheTop)
{
    TestBitmapServices services;
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.createPixels(SBitmapCore::Premultiplied32, 8, 8, nullptr, false, false));
    SBitmapCore* half = bitmap.nextLevelOf(services);
    ASSERT_TRUE(half->regenerateLevel(nullptr));
    EXPECT_EQ(half->fetch(3, 3).packed(), 0u);
    bitmap.lockBits(true);
    const uint32_t white = 0xFFFFFFFF;
    for (int32_t y = 6; y < 8; ++y)
        for (int32_t x = 6; x < 8; ++x)
            std::memcpy(bitmap.pixels() + y * bitmap.rowBytes() + 4 * x, &white, 4);
    bitmap.unlockBits();
    bitmap.invalidateLevels({6, 6, 7, 7});
    EXPECT_EQ(half->fetch(3, 3).packed(), white);
    EXPECT_EQ(half->fetch(2, 2).packed(), 0u);
}

} // namespace
} // namespace display
