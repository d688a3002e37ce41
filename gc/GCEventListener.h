#pragma once

namespace gc {

class GC;

// Hooks around a collector's sweeps and reaps; the base versions do nothing.
class GCEventListener
{
public:
    explicit GCEventListener(GC* collector);
    virtual ~GCEventListener();
    virtual void presweep() {}
    virtual void postsweep() {}
    virtual void prereap() {}
    virtual void postreap() {}
    // Called for every object a reap frees, so the base version takes its listener out of those
    // calls the first time it runs: a listener that does not override it costs a reap nothing.
    // An override must not call it.
    virtual void prereapObject(void* object);

    GCEventListener(const GCEventListener&) = delete;
    GCEventListener& operator=(const GCEventListener&) = delete;

    GC* collector() const { return collector_; }
    GCEventListener* next() const { return next_; }
    bool seesReapedObjects() const { return seesReapedObjects_; }

private:
    friend class GC;
    GC* collector_;
    GCEventListener* next_ = nullptr;
    GCEventListener* prev_ = nullptr;
    bool seesReapedObjects_ = true;
};

} // namespace gc
