#pragma once

#include "vm/objects/TypedVectorClass.h"

namespace vm {

// The class object of Vector$int.
class IntVectorClass : public TypedVectorClass {
public:
    IntVectorClass(VTable* classVTable, Traits* elementType);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
};

} // namespace vm
