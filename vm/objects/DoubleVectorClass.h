#pragma once

#include "vm/objects/TypedVectorClass.h"

namespace vm {

// The class object of Vector$double.
class DoubleVectorClass : public TypedVectorClass {
public:
    DoubleVectorClass(VTable* classVTable, Traits* elementType);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
};

} // namespace vm
