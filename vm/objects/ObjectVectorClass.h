#pragma once

#include "vm/objects/TypedVectorClass.h"

namespace vm {

// The class object of Vector$object.
class ObjectVectorClass : public TypedVectorClass {
public:
    ObjectVectorClass(VTable* classVTable, Traits* elementType);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
};

} // namespace vm
