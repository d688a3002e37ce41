#pragma once

#include "gc/HeapEntryFrame.h"

namespace gc {

class GC;

// Makes a collector current for the calling thread and holds its lock; required around all
// allocation and script execution. A try scope on a collector held by another thread fails at
// once and holds nothing.
class GCEnterScope : public AbortUnwindObject
{
public:
    explicit GCEnterScope(GC* collector, bool tryOnly = false);
    ~GCEnterScope() override;

    GCEnterScope(const GCEnterScope&) = delete;
    GCEnterScope& operator=(const GCEnterScope&) = delete;

    // False when a try scope found the collector busy.
    bool entered() const { return entered_; }
    void unwind() override;

private:
    friend class GC;
    GC* collector_;
    GC* previous_ = nullptr;
    bool tryOnly_;
    bool entered_ = false;
    bool active_ = false;
};

} // namespace gc
