#pragma once

#include "vm/objects/TypedVectorClass.h"

namespace vm {

// The class object of Vector$uint.
class UIntVectorClass : public TypedVectorClass {
public:
    UIntVectorClass(VTable* classVTable, Traits* elementType);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
};

} // namespace vm
