#include "vm/objects/IntVectorClass.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace vm {

IntVectorClass::IntVectorClass(VTable* classVTable, Traits* elementType)
    : TypedVectorClass(classVTable, ElementKind::Int, elementType)
{
}

ClassClosure* IntVectorClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(IntVectorClass), classVTable->traits());
    return ::new (memory) IntVectorClass(classVTable, nullptr);
}

} // namespace vm
