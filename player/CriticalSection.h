#pragma once

#include "gc/HeapEntryFrame.h"

#include <cstdint>

namespace player {

// The runtime's one lock type. While a thread inside a heap entry frame holds it, the section
// is linked (once, however deep the recursion) into that frame's unwind list, so an
// out-of-memory abort releases every level before it jumps over the holder.
class CriticalSection : public gc::AbortUnwindObject
{
public:
    ~CriticalSection() override;

    void lock();
    void unlock();
    // The bookkeeping half of an unlock: forgets one recorded level, unlinking at the last.
    void noteUnlock();
    void unwind() override;

    uint32_t depth() const { return depth_; }

protected:
    CriticalSection() = default;

    virtual void platformLock() = 0;
    virtual void platformUnlock() = 0;

private:
    uint32_t depth_ = 0;
};

} // namespace player
