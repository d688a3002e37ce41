#pragma once

#include <csetjmp>

namespace gc {

class GC;
class GCHeap;
class HeapEntryFrame;

// The base of anything that holds a resource while the out-of-memory abort may unwind past it
// (collector scopes, locks). While it holds the resource it is linked into the thread's entry
// frame; the abort calls unwind() on it before the long jump, since its destructor will not run.
class AbortUnwindObject
{
public:
    virtual ~AbortUnwindObject();
    // Releases what the object holds. May unlink the object from its frame.
    virtual void unwind() = 0;

    // Links into the calling thread's active frame; does nothing when the thread has none.
    void linkIntoCurrentFrame();
    // Unlinks from the frame it was linked into; does nothing when not linked.
    void unlinkFromFrame();
    bool linked() const { return frame_ != nullptr; }

protected:
    AbortUnwindObject() = default;
    AbortUnwindObject(const AbortUnwindObject&) = delete;
    AbortUnwindObject& operator=(const AbortUnwindObject&) = delete;

private:
    friend class HeapEntryFrame;
    AbortUnwindObject* next_ = nullptr;
    AbortUnwindObject* previous_ = nullptr;
    HeapEntryFrame* frame_ = nullptr;
};

// The record of one entry from the platform into the runtime, kept on that entry's stack.
//
// Entry protocol:
//     platformEntryLock().lock();
//     if (GCHeap::entryRefused()) { platformEntryLock().unlock(); return; }
//     HeapEntryFrame frame;
//     platformEntryLock().unlock();
//     if (setjmp(frame.jumpBuffer()) == 0) { GCEnterScope scope(...); ...work... }
// The frame is destroyed last, on both paths. The out-of-memory abort long-jumps to the
// set-jump point with the value 1 (see GCHeap.h for the frames it may jump over).
//
// A nested entry on a thread whose frame is active stays inactive and shares the outer frame.
class HeapEntryFrame
{
public:
    // Called with the global entry lock held (see above).
    HeapEntryFrame();
    ~HeapEntryFrame();
    HeapEntryFrame(const HeapEntryFrame&) = delete;
    HeapEntryFrame& operator=(const HeapEntryFrame&) = delete;

    // Taken only by the entry's set-jump: an abort jumps to no frame whose jump point was never set.
    std::jmp_buf& jumpBuffer()
    {
        jumpSet_ = true;
        return jumpBuffer_;
    }
    bool jumpSet() const { return jumpSet_; }

    // Null while the frame is inactive.
    GCHeap* heap() const { return heap_; }
    bool active() const { return heap_ != nullptr; }

    // The thread's current collector, kept by the collector's enter scope.
    GC* collector() const { return collector_; }
    void setCollector(GC* collector) { collector_ = collector; }

    AbortUnwindObject* unwindHead() const { return unwindHead_; }
    void linkUnwind(AbortUnwindObject* object);
    void unlinkUnwind(AbortUnwindObject* object);

    HeapEntryFrame* previous() const { return previous_; }
    bool suspended() const { return suspended_; }
    void setSuspended(bool suspended) { suspended_ = suspended; }

    // The calling thread's current frame (null when it has none or no heap exists).
    static HeapEntryFrame* current();

private:
    friend class GCHeap;

    // Calls every unwind object's unwind, head first, until the list is empty.
    void unwindAll();

    std::jmp_buf jumpBuffer_;
    GCHeap* heap_ = nullptr;
    GC* collector_ = nullptr;
    AbortUnwindObject* unwindHead_ = nullptr;
    HeapEntryFrame* previous_ = nullptr;
    bool suspended_ = false;
    bool jumpSet_ = false;
};

} // namespace gc
