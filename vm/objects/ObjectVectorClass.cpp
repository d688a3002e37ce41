#include "vm/objects/ObjectVectorClass.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace vm {

ObjectVectorClass::ObjectVectorClass(VTable* classVTable, Traits* elementType)
    : TypedVectorClass(classVTable, ElementKind::Object, elementType)
{
}

ClassClosure* ObjectVectorClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ObjectVectorClass), classVTable->traits());
    return ::new (memory) ObjectVectorClass(classVTable, nullptr);
}

} // namespace vm
