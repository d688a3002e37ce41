#pragma once

namespace gc {

class GC;

// Told once when its collector ends: after the last sweep has run the destructors of everything the
// collector held, before its memory goes. Records that outlive the collector, and hear from objects
// freed later, forget it then. The collector drops its observers as it ends; an observer that goes
// first removes itself.
class GCEndObserver
{
public:
    virtual void collectorEnding(GC& collector) = 0;

protected:
    ~GCEndObserver() = default;

private:
    friend class GC;
    GCEndObserver* nextEndObserver_ = nullptr;
};

} // namespace gc
