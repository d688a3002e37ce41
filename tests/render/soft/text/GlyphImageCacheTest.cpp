#include "render/soft/text/GlyphImageCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace render {
namespace {

struct Lookup2Case {
    uint32_t count;
    uint32_t words[7];
    uint32_t hash;
};

const Lookup2Case lookup2Cases[] = {
#include "Lookup2Reference.inc"
};

TEST(GlyphImageCacheTest, BucketsAreThePublishedLookup2HashOfTheKey)
{
    for (const Lookup2Case& c : lookup2Cases)
        EXPECT_EQ(lookup2Hash(c.words, c.count), c.hash) << c.count << " words from " << c.words[0];

    GlyphCacheSettings settings{1 << 20, 100, GlyphImageCache::owning, 4, 3};
    auto cache = GlyphImageCache::create(settings);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->bucketMask(), 15u);
    for (const Lookup2Case& c : lookup2Cases) {
        if (c.count != 3)
            continue;
        bool found = true;
        GlyphImageCache::InsertionPlace place;
        EXPECT_EQ(cache->lookup(c.words, true, found, place, 0), nullptr);
        EXPECT_FALSE(found);
        EXPECT_EQ(place.bucket, c.hash & 15);
    }
}

TEST(GlyphImageCacheTest, SettingsWithoutABudgetOrOfAnUnknownModeMakeNoCache)
{
    const GlyphCacheSettings refused[] = {
        {0, 10, 0, 4, 2}, {100, 0, 0, 4, 2}, {100, 10, 0, 4, 0}, {100, 10, 2, 4, 2}, {100, 10, -1, 4, 2}, {100, 10, 0, 40, 2},
    };
    for (const GlyphCacheSettings& settings : refused)
        EXPECT_FALSE(GlyphImageCache::create(settings));
}

class GlyphCacheFill : public ::testing::Test {
 protected:
    GlyphImage* image(uint16_t side) { return newGlyphImage(GlyphImage::bytePixels, side, side, 0); }

    // Inserts the image under key {glyph, 7}; answers what insert answered.
    int32_t put(GlyphImageCache& cache, uint32_t glyph, GlyphImage* image, int32_t stamp)
    {
        const uint32_t key[2] = {glyph, 7};
        bool found = false;
        GlyphImageCache::InsertionPlace place;
        EXPECT_EQ(cache.lookup(key, false, found, place, stamp), nullptr);
        return cache.insert(place, key, image, stamp);
    }

    GlyphImage* get(GlyphImageCache& cache, uint32_t glyph, int32_t stamp)
    {
        const uint32_t key[2] = {glyph, 7};
        bool found = false;
        GlyphImageCache::InsertionPlace place;
        return cache.lookup(key, true, found, place, stamp);
    }
};

TEST_F(GlyphCacheFill, EntriesAndBytesEvictTheLeastRecentlyUsedFirst)
{
    auto cache = GlyphImageCache::create({100000, 3, GlyphImageCache::owning, 6, 2});
    ASSERT_TRUE(cache);
    for (uint32_t glyph = 1; glyph <= 3; ++glyph)
        ASSERT_EQ(put(*cache, glyph, image(10), int32_t(glyph)), 0);
    EXPECT_EQ(cache->entryCount(), 3u);
    const uint32_t one = cache->entrySize() + glyphImageSize(*get(*cache, 1, 9));
    EXPECT_EQ(cache->usedBytes(), 3 * one);

    // Glyph 1 was used last; the fourth entry evicts glyph 2, the oldest.
    ASSERT_EQ(put(*cache, 4, image(10), 10), 0);
    EXPECT_EQ(cache->entryCount(), 3u);
    EXPECT_NE(get(*cache, 1, 11), nullptr);
    EXPECT_EQ(get(*cache, 2, 11), nullptr);
    EXPECT_EQ(cache->hits(), 2u);
    EXPECT_EQ(cache->misses(), 1u);

    // Stamps: 3 is 3, 4 is 10, 1 is 11; evicting up to 10 leaves glyph 1.
    cache->evictOlder(10);
    EXPECT_EQ(cache->entryCount(), 1u);
    EXPECT_NE(get(*cache, 1, 12), nullptr);
    EXPECT_EQ(cache->usedBytes(), one);

    // A budget of bytes evicts the oldest entries until the new one fits, never the new one itself.
    auto small = GlyphImageCache::create({2 * one + 10, 100, GlyphImageCache::owning, 6, 2});
    ASSERT_EQ(put(*small, 1, image(10), 1), 0);
    ASSERT_EQ(put(*small, 2, image(10), 2), 0);
    ASSERT_EQ(put(*small, 3, image(10), 3), 0);
    EXPECT_EQ(small->entryCount(), 2u);
    EXPECT_EQ(get(*small, 1, 4), nullptr);
    GlyphImage* large = image(14);
    ASSERT_EQ(put(*small, 4, large, 5), 0);
    EXPECT_EQ(small->entryCount(), 1u);
    EXPECT_EQ(get(*small, 4, 6), large);
}

TEST_F(GlyphCacheFill, AnImageOverTheBudgetIsRefusedAndTheCacheUnchanged)
{
    auto cache = GlyphImageCache::create({2000, 10, GlyphImageCache::owning, 4, 2});
    ASSERT_EQ(put(*cache, 1, image(10), 1), 0);
    const uint32_t used = cache->usedBytes();
    GlyphImage* huge = image(50);
    EXPECT_EQ(put(*cache, 2, huge, 2), 1);
    EXPECT_EQ(cache->usedBytes(), used);
    EXPECT_EQ(cache->entryCount(), 1u);
    EXPECT_NE(get(*cache, 1, 3), nullptr);
    EXPECT_EQ(get(*cache, 2, 3), nullptr);
    freeGlyphImage(huge);

    // A key another thread inserted since the lookup is refused too: the caller keeps its image.
    const uint32_t key[2] = {5, 7};
    bool found = true;
    GlyphImageCache::InsertionPlace place;
    EXPECT_EQ(cache->lookup(key, false, found, place, 4), nullptr);
    ASSERT_EQ(put(*cache, 5, image(10), 4), 0);
    GlyphImage* twin = image(10);
    EXPECT_EQ(cache->insert(place, key, twin, 4), 1);
    EXPECT_EQ(cache->entryCount(), 2u);
    freeGlyphImage(twin);
}

TEST_F(GlyphCacheFill, ASharedImageHeldTwiceIsNeverEvicted)
{
    auto cache = GlyphImageCache::create({100000, 1, GlyphImageCache::shared, 4, 2});
    ASSERT_TRUE(cache);
    const uint32_t key[2] = {1, 7};
    EXPECT_EQ(cache->insert({0}, key, nullptr, 1), 1);

    GlyphImage* held = image(10);
    ASSERT_EQ(put(*cache, 1, held, 1), 0);
    cache->retain(held);
    EXPECT_EQ(held->refCount, 2);
    // Over the entry budget: the held image stays, and so does the new one.
    ASSERT_EQ(put(*cache, 2, image(10), 2), 0);
    EXPECT_EQ(cache->entryCount(), 2u);
    cache->evictOlder(100);
    EXPECT_EQ(cache->entryCount(), 2u);
    EXPECT_EQ(get(*cache, 1, 3), held);

    // Let go, it goes with the next eviction; the holder's reference was the last but one.
    cache->release(held);
    EXPECT_EQ(held->refCount, 1);
    cache->evictOlder(100);
    EXPECT_EQ(cache->entryCount(), 0u);
    EXPECT_EQ(cache->usedBytes(), 0u);
}

TEST_F(GlyphCacheFill, BandThreadsLookUpInsertAndEvictTogether)
{
    auto cache = GlyphImageCache::create({20000, 64, GlyphImageCache::owning, 5, 2});
    ASSERT_TRUE(cache);
    std::atomic<int32_t> inserted{0};
    std::vector<std::thread> bands;
    for (int32_t band = 0; band < 4; ++band) {
        bands.emplace_back([&, band] {
            for (int32_t round = 0; round < 300; ++round) {
                const uint32_t key[2] = {uint32_t((round * 7 + band) % 90), 7};
                bool found = false;
                GlyphImageCache::InsertionPlace place;
                if (cache->lookup(key, true, found, place, round))
                    continue;
                GlyphImage* fresh = newGlyphImage(GlyphImage::bytePixels, 8, 8, 0);
                if (cache->insert(place, key, fresh, round) == 0)
                    ++inserted;
                else
                    freeGlyphImage(fresh);
                if (round % 50 == 49)
                    cache->evictOlder(round - 20);
            }
        });
    }
    for (std::thread& band : bands)
        band.join();
    EXPECT_GT(inserted.load(), 0);
    EXPECT_LE(cache->entryCount(), 64u);
    EXPECT_LE(cache->usedBytes(), 20000u);
}

} // namespace
} // namespace render
