#include "gc/HeldObject.h"

#include "gc/RCObject.h"

namespace gc {

HeldObject::HeldObject() = default;

HeldObject::~HeldObject()
{
    release();
}

void HeldObject::hold(RCObject* object)
{
    if (object == object_)
        return;
    // Counted before the previous one goes, so holding an object reached only through the
    // previous one never lets it drop to zero in between.
    if (object)
        object->incrementRef();
    RCObject* previous = object_;
    object_ = object;
    if (!object) {
        root_.reset();
    } else if (!root_ || root_->collector() != object->collector()) {
        root_.reset();
        root_.emplace(object->collector(), &object_, sizeof object_);
    }
    if (previous)
        previous->decrementRef();
}

} // namespace gc
