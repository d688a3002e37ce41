#pragma once

#include "gc/GCRoot.h"

#include <optional>

namespace gc {

class RCObject;

// Keeps one counted object alive for an owner outside the heap (a native job, a stream, a request
// that outlives the call that made it): a counted reference keeps it out of reaps and a root over
// the held pointer keeps it marked. Only the thread that runs the object's collector may change it.
class HeldObject
{
public:
    HeldObject();
    ~HeldObject();
    HeldObject(const HeldObject&) = delete;
    HeldObject& operator=(const HeldObject&) = delete;

    // Holds `object` in place of the one held before; null lets go.
    void hold(RCObject* object);
    void release() { hold(nullptr); }
    RCObject* get() const { return object_; }

private:
    RCObject* object_ = nullptr;
    // In place: a hold made and let go for each piece of work costs no allocation.
    std::optional<GCRoot> root_;
};

} // namespace gc
