#include "vm/objects/UIntVectorClass.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace vm {

UIntVectorClass::UIntVectorClass(VTable* classVTable, Traits* elementType)
    : TypedVectorClass(classVTable, ElementKind::UInt, elementType)
{
}

ClassClosure* UIntVectorClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(UIntVectorClass), classVTable->traits());
    return ::new (memory) UIntVectorClass(classVTable, nullptr);
}

} // namespace vm
