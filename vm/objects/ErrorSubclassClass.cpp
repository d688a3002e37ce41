#include "vm/objects/ErrorSubclassClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"

namespace vm {

ErrorSubclassClass::ErrorSubclassClass(VTable* classVTable) : ErrorClass(classVTable, PlainPrototype {}) {}

ClassClosure* ErrorSubclassClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<ErrorSubclassClass>(classVTable);
}

} // namespace vm
