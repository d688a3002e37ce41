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

    void setObject(vm::VMObject* object);
    void setRecordedSize(uint64_t size) { size_ = size; }

    // The object while it lives, else undefined.
    vm::Atom get_object();
    // The recorded size; without one, what the object measures now (4 once it is gone).
    double get_size();

private:
    vm::VMObject* liveObject() const;

    // Sample's constants, time and stack, lie here: the slots of a native class start after its
    // native part, its script base's included.
    uint64_t sampleSlots_[2] = {};
    gc::GCWeakRef* object_ = nullptr;
    uint64_t size_ = 0;
};

} // namespace api
