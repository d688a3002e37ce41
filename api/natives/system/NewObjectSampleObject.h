#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace gc {
class GCWeakRef;
}

namespace api {

// A NewObjectSample: the object the sample saw made, held weakly so that the sample never keeps it
// alive, and the size recorded with it.
class NewObjectSampleObject : public vm::VMObject {
public:
    NewObjectSampleObject(vm::VTable* vtable, vm::VMObject* delegate);

    // A script object, String or Namespace.
    void setObject(vm::Atom object);
    void setRecordedSize(uint64_t size) { size_ = size; }

    // The value while it lives, else undefined.
    vm::Atom get_object();
    // The recorded size; without one, what the object measures now (4 once it is gone).
    double get_size();

private:
    // The value, undefined once it died.
    vm::Atom liveObject() const;

    // Sample's constants, time and stack, lie here: the slots of a native class start after its
    // native part, its script base's included.
    uint64_t sampleSlots_[2] = {};
    gc::GCWeakRef* object_ = nullptr;
    // The object's atom tag.
    uintptr_t objectTag_ = 0;
    uint64_t size_ = 0;
};

} // namespace api
