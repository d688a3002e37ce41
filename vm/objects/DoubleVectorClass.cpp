#include "vm/objects/DoubleVectorClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace vm {

DoubleVectorClass::DoubleVectorClass(VTable* classVTable, Traits* elementType)
    : TypedVectorClass(classVTable, ElementKind::Double, elementType)
{
}

ClassClosure* DoubleVectorClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<DoubleVectorClass>(classVTable, nullptr);
}

} // namespace vm
