#pragma once

#include <cstdint>

namespace gc {

class GC;
struct LargeObjectHeader;

// Objects above 1968 bytes: runs of whole pages with a 48-byte header in front of the object.
class LargeObjectAllocator final
{
public:
    explicit LargeObjectAllocator(GC* collector);
    virtual ~LargeObjectAllocator();

    void* alloc(uint32_t size, int flags);
    virtual void free(void* item);
    // Runs the destructors of dead objects, but leaves those finalized lazily for
    // runNextLazyDestructor.
    void endMarkPass();
    // Runs the destructor of one dead object finalized lazily and queues it to be freed; false
    // when none is left.
    bool runNextLazyDestructor();
    bool lazyDestructorsPending() const { return lazilyFinalized_ != nullptr; }
    void unmarkAll();
    // Frees every object, live or not (collector destruction after the final sweep).
    void releaseAll();

    uint64_t allocatedBytes() const { return allocatedBytes_; }
    LargeObjectHeader* firstObject() const { return objects_; }
    bool swept() const { return swept_; }
    void setSwept(bool swept) { swept_ = swept; }

private:
    void unlink(LargeObjectHeader* header);
    // Runs a dead object's destructor when still due and queues it to be freed.
    void release(LargeObjectHeader* header);

    uint64_t allocatedBytes_ = 0;
    GC* collector_;
    LargeObjectHeader* objects_ = nullptr;
    // Dead objects whose destructors run after the pause.
    LargeObjectHeader* lazilyFinalized_ = nullptr;
    bool swept_ = false;
};

} // namespace gc
