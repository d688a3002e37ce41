#include "gc/HeapEntryFrame.h"

#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"

namespace gc {

AbortUnwindObject::~AbortUnwindObject()
{
    unlinkFromFrame();
}

void AbortUnwindObject::linkIntoCurrentFrame()
{
    if (frame_)
        return;
    if (HeapEntryFrame* frame = HeapEntryFrame::current())
        frame->linkUnwind(this);
}

void AbortUnwindObject::unlinkFromFrame()
{
    if (frame_)
        frame_->unlinkUnwind(this);
}

HeapEntryFrame* HeapEntryFrame::current()
{
    GCHeap* heap = GCHeap::instance();
    if (!heap || !heap->entryFrameKeyCreated_)
        return nullptr;
    return static_cast<HeapEntryFrame*>(platformGetThreadValue(heap->entryFrameKey_));
}

HeapEntryFrame::HeapEntryFrame()
{
    GCHeap* heap = GCHeap::instance();
    if (!heap)
        return;
    previous_ = current();
    if (previous_ && !previous_->suspended_)
        return;
    if (previous_)
        collector_ = previous_->collector_;
    heap_ = heap;
    ++heap->entryCount_;
    platformSetThreadValue(heap->entryFrameKey_, this);
}

HeapEntryFrame::~HeapEntryFrame()
{
    GCHeap* heap = heap_;
    if (!heap)
        return;
    heap_ = nullptr;
    heap->lock_.lock();
    if (heap->status() == HeapStatus::abort && !heap->abortNotified_) {
        heap->abortNotified_ = true;
        heap->changeStatus(HeapStatus::abort);
    }
    heap->lock_.unlock();

    platformEntryLock().lock();
    if (current() == this)
        platformSetThreadValue(heap->entryFrameKey_, previous_);
    --heap->entryCount_;
    bool lastOut = heap->status() == HeapStatus::abort && heap->abortNotified_ && heap->entryCount_ == 0;
    platformEntryLock().unlock();
    if (lastOut)
        GCHeap::destroy();
}

void HeapEntryFrame::linkUnwind(AbortUnwindObject* object)
{
    object->previous_ = nullptr;
    object->next_ = unwindHead_;
    if (unwindHead_)
        unwindHead_->previous_ = object;
    unwindHead_ = object;
    object->frame_ = this;
}

void HeapEntryFrame::unlinkUnwind(AbortUnwindObject* object)
{
    if (object->previous_)
        object->previous_->next_ = object->next_;
    else
        unwindHead_ = object->next_;
    if (object->next_)
        object->next_->previous_ = object->previous_;
    object->next_ = object->previous_ = nullptr;
    object->frame_ = nullptr;
}

void HeapEntryFrame::unwindAll()
{
    while (AbortUnwindObject* object = unwindHead_) {
        object->unwind();
        if (unwindHead_ == object)
            unlinkUnwind(object);
    }
}

} // namespace gc
