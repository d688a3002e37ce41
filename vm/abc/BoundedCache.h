#pragma once

#include "vm/abc/CacheItem.h"
#include "vm/exec/TRandomFast.h"

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

// Keeps the most recently built derived tables alive: a list with a size
// limit that evicts a randomly chosen item when full.
class BoundedCache : public gc::GCFinalizedObject {
public:
    static BoundedCache* create(gc::GC* collector, uint32_t limit);
    bool gcTrace(gc::GC* collector, size_t cursor) override;

    // 0 means no limit. Empties the cache.
    void setLimit(uint32_t newLimit);
    void flush();
    // The evicted item, or null.
    CacheItem* add(CacheItem* item);

    int32_t count() const { return count_; }
    uint32_t limit() const { return limit_; }
    CacheItem* head() const { return head_; }

private:
    explicit BoundedCache(uint32_t limit);
    void storeLink(CacheItem** place, CacheItem* item);

    CacheItem* head_ = nullptr;
    int32_t count_ = 0;
    uint32_t limit_;
    TRandomFast random_;
};

} // namespace vm
