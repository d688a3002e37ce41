#include "vm/concurrent/ThreadSafeRefCounted.h"

namespace vm {

namespace {

std::atomic<uint64_t> serialCounter {1};

} // namespace

uint64_t ThreadSafeRefCounted::nextSerial()
{
    return serialCounter.fetch_add(1, std::memory_order_relaxed);
}

ThreadSafeRefCounted::ThreadSafeRefCounted() : serial_(nextSerial()) {}

} // namespace vm
