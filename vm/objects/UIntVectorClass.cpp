#include "vm/objects/UIntVectorClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace vm {

UIntVectorClass::UIntVectorClass(VTable* classVTable, Traits* elementType)
    : TypedVectorClass(classVTable, ElementKind::UInt, elementType)
{
}

ClassClosure* UIntVectorClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<UIntVectorClass>(classVTable, nullptr);
}

} // namespace vm
