#pragma once

#include <atomic>
#include <cstdint>

namespace vm {

// The base of every native object shared between isolates. The count is
// changed with full barriers; the release that brings it to zero destroys the
// object. Every object also carries a serial number that is never reused in
// the process, so tables on other threads key by it instead of an address
// that a later object may take over.
class ThreadSafeRefCounted {
public:
    ThreadSafeRefCounted();
    virtual void destroy() { delete this; }
    virtual ~ThreadSafeRefCounted() = default;
    ThreadSafeRefCounted(const ThreadSafeRefCounted&) = delete;
    ThreadSafeRefCounted& operator=(const ThreadSafeRefCounted&) = delete;

    void incRef() { count_.fetch_add(1, std::memory_order_seq_cst); }
    void decRef()
    {
        if (count_.fetch_sub(1, std::memory_order_seq_cst) == 1)
            destroy();
    }
    int32_t refCount() const { return count_.load(std::memory_order_seq_cst); }
    uint64_t serial() const { return serial_; }
    // A serial number for another counted object of the process.
    static uint64_t nextSerial();

private:
    std::atomic<int32_t> count_ {0};
    uint64_t serial_;
};

} // namespace vm
