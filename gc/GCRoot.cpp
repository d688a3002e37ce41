#include "gc/GCRoot.h"

#include "gc/GC.h"

namespace gc {

GCRoot::GCRoot(GC* collector) : collector_(collector)
{
    void* start = nullptr;
    size_t size = 0;
    if (collector->heap()->manualAllocator().findBlock(this, start, size)) {
        start_ = start;
        sizeWord_ = size & ~kFlagMask;
    } else {
        start_ = this;
        sizeWord_ = sizeof(GCRoot) & ~kFlagMask;
    }
    collector_->registerRoot(this);
}

GCRoot::GCRoot(GC* collector, const void* start, size_t size)
    : collector_(collector), start_(start), sizeWord_(size & ~kFlagMask)
{
    collector_->registerRoot(this);
}

GCRoot::GCRoot(GC* collector, ExactTag) : collector_(collector), start_(this), sizeWord_(kExactFlag)
{
    collector_->registerRoot(this);
}

GCRoot::GCRoot(GC* collector, StackMemoryTag, const void* start, size_t size)
    : collector_(collector), start_(start), sizeWord_((size & ~kFlagMask) | kStackMemoryFlag)
{
    collector_->registerRoot(this);
}

bool GCRoot::gcTrace(GC*, size_t) { return false; }

GCRoot::~GCRoot() { collector_->unregisterRoot(this); }

size_t GCRoot::rangeSize() const { return size(); }

void GCRoot::setRange(const void* start, size_t size)
{
    collector_->unregisterRoot(this);
    start_ = start;
    sizeWord_ = (size & ~kFlagMask) | (sizeWord_ & kFlagMask);
    collector_->registerRoot(this);
}

} // namespace gc
