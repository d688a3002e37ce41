#include "vm/objects/ErrorSubclassClass.h"

#include "vm/core/VMCore.h"

namespace vm {

ErrorSubclassClass::ErrorSubclassClass(VTable* classVTable) : ErrorClass(classVTable, PlainPrototype {}) {}

ClassClosure* ErrorSubclassClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ErrorSubclassClass), classVTable->traits());
    return ::new (memory) ErrorSubclassClass(classVTable);
}

} // namespace vm
