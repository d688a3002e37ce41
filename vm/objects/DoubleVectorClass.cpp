#include "vm/objects/DoubleVectorClass.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace vm {

DoubleVectorClass::DoubleVectorClass(VTable* classVTable, Traits* elementType)
    : TypedVectorClass(classVTable, ElementKind::Double, elementType)
{
}

ClassClosure* DoubleVectorClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(DoubleVectorClass), classVTable->traits());
    return ::new (memory) DoubleVectorClass(classVTable, nullptr);
}

} // namespace vm
