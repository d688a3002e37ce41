#include "vm/objects/IntVectorClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace vm {

IntVectorClass::IntVectorClass(VTable* classVTable, Traits* elementType)
    : TypedVectorClass(classVTable, ElementKind::Int, elementType)
{
}

ClassClosure* IntVectorClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<IntVectorClass>(classVTable, nullptr);
}

} // namespace vm
