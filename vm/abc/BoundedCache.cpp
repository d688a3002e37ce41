#include "vm/abc/BoundedCache.h"

#include "gc/GC.h"

namespace vm {

namespace {
uint32_t storedLimit(uint32_t limit)
{
    return limit == 0 ? 0xFFFFFFFFu : limit;
}
} // namespace

BoundedCache::BoundedCache(uint32_t limit)
    : limit_(storedLimit(limit))
{
}

BoundedCache* BoundedCache::create(gc::GC* collector, uint32_t limit)
{
    return new (collector, gc::GC::kContainsPointers | gc::GC::kExactlyTraced) BoundedCache(limit);
}

bool BoundedCache::gcTrace(gc::GC* collector, size_t)
{
    collector->traceGCPointer(head_);
    return false;
}

void BoundedCache::storeLink(CacheItem** place, CacheItem* item)
{
    gc::GC::writeBarrierNoContainer(place, item);
}

void BoundedCache::flush()
{
    CacheItem* item = head_;
    while (item) {
        CacheItem* next = item->cacheLink;
        storeLink(&item->cacheLink, nullptr);
        item = next;
    }
    storeLink(&head_, nullptr);
    count_ = 0;
}

void BoundedCache::setLimit(uint32_t newLimit)
{
    flush();
    limit_ = storedLimit(newLimit);
}

CacheItem* BoundedCache::add(CacheItem* item)
{
    CacheItem* evicted = nullptr;
    if (uint32_t(count_) >= limit_) {
        int32_t victim = random_.nextBelow(count_);
        CacheItem** place = &head_;
        for (int32_t i = 0; i < victim && *place && (*place)->cacheLink; ++i)
            place = &(*place)->cacheLink;
        if (!*place)
            place = &head_;
        evicted = *place;
        if (evicted) {
            storeLink(place, evicted->cacheLink);
            storeLink(&evicted->cacheLink, nullptr);
            --count_;
        }
    }
    storeLink(&item->cacheLink, head_);
    storeLink(&head_, item);
    ++count_;
    return evicted;
}

} // namespace vm
