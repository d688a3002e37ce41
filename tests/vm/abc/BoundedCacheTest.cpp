#include "vm/abc/BoundedCache.h"

#include "support/TestCore.h"

#include "gc/GC.h"

#include <set>

using vm::BoundedCache;
using vm::CacheItem;

namespace {
class BoundedCacheTest : public vmtest::CoreTest {
protected:
    CacheItem* item() { return new (collector) CacheItem(); }
};
} // namespace

TEST_F(BoundedCacheTest, LimitOneEvictsThePreviousItem)
{
    BoundedCache* cache = BoundedCache::create(collector, 1);
    CacheItem* first = item();
    EXPECT_EQ(cache->add(first), nullptr);
    CacheItem* second = item();
    EXPECT_EQ(cache->add(second), first);
    EXPECT_EQ(first->cacheLink, nullptr);
    EXPECT_EQ(cache->count(), 1);
    EXPECT_EQ(cache->head(), second);
}

TEST_F(BoundedCacheTest, FullCacheEvictsOneOfTheEarlierItems)
{
    BoundedCache* cache = BoundedCache::create(collector, 3);
    std::set<CacheItem*> earlier;
    for (int i = 0; i < 3; ++i) {
        CacheItem* added = item();
        earlier.insert(added);
        cache->add(added);
    }
    for (int i = 0; i < 20; ++i) {
        CacheItem* added = item();
        CacheItem* evicted = cache->add(added);
        ASSERT_NE(evicted, nullptr);
        EXPECT_TRUE(earlier.count(evicted));
        earlier.erase(evicted);
        earlier.insert(added);
        EXPECT_EQ(cache->count(), 3);
    }
    int length = 0;
    for (CacheItem* p = cache->head(); p; p = p->cacheLink)
        ++length;
    EXPECT_EQ(length, 3);
}

TEST_F(BoundedCacheTest, ZeroLimitEmptiesAndUnbounds)
{
    BoundedCache* cache = BoundedCache::create(collector, 2);
    CacheItem* a = item();
    cache->add(a);
    cache->add(item());
    cache->setLimit(0);
    EXPECT_EQ(cache->count(), 0);
    EXPECT_EQ(cache->head(), nullptr);
    EXPECT_EQ(cache->limit(), 0xFFFFFFFFu);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(cache->add(item()), nullptr);
    EXPECT_EQ(cache->count(), 100);
    cache->flush();
    EXPECT_EQ(cache->count(), 0);
}
