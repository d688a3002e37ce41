#include "vm/types/CacheKey.h"

#include <atomic>

namespace vm {

namespace {

std::atomic<uint64_t> lastCacheKey {0};

} // namespace

uint64_t newCacheKey()
{
    return lastCacheKey.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace vm
