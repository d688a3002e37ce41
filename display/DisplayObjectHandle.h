#pragma once

#include <cstdint>

namespace display {

class SObject;

// A display object's shared weak handle: whoever names the object through it holds a reference,
// and the object holds one until it is destroyed, when the handle's object becomes null.
struct DisplayObjectHandle {
    SObject* object = nullptr;
    int32_t references = 0;

    // The object's handle, made with the object's reference when it has none.
    static DisplayObjectHandle* of(SObject& object);
    void addReference() { ++references; }
    // Frees the handle with its last reference.
    void release();
};

} // namespace display
