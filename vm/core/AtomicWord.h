#pragma once

#include <cstdint>

namespace vm {

// A 32-bit word that other threads post to (interrupt and sample requests). A plain int worked by
// the compiler's atomic builtins, sequentially consistent unless the name says otherwise, so that
// VMCore.h, which most of the tree includes, needs no <atomic>.
class AtomicWord
{
public:
    int32_t load() const { return __atomic_load_n(&value_, __ATOMIC_SEQ_CST); }
    // For polls that only need to see a request eventually.
    int32_t loadRelaxed() const { return __atomic_load_n(&value_, __ATOMIC_RELAXED); }
    void store(int32_t value) { __atomic_store_n(&value_, value, __ATOMIC_SEQ_CST); }
    int32_t exchange(int32_t value) { return __atomic_exchange_n(&value_, value, __ATOMIC_SEQ_CST); }
    // Swaps in desired when the word holds expected; otherwise loads the word into expected.
    bool compareExchange(int32_t& expected, int32_t desired)
    {
        return __atomic_compare_exchange_n(&value_, &expected, desired, false, __ATOMIC_SEQ_CST,
                                           __ATOMIC_SEQ_CST);
    }

private:
    int32_t value_ = 0;
};

} // namespace vm
