#include "vm/objects/ObjectVectorClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace vm {

ObjectVectorClass::ObjectVectorClass(VTable* classVTable, Traits* elementType)
    : TypedVectorClass(classVTable, ElementKind::Object, elementType)
{
}

ClassClosure* ObjectVectorClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<ObjectVectorClass>(classVTable, nullptr);
}

} // namespace vm
