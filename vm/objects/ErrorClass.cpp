#include "vm/objects/ErrorClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/ErrorObject.h"

namespace vm {

ErrorClass::ErrorClass(VTable* classVTable) : ClassClosure(classVTable, ErrorObject::createInstance)
{
    createDefaultPrototype();
}

ClassClosure* ErrorClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ErrorClass), classVTable->traits());
    return ::new (memory) ErrorClass(classVTable);
}

void ErrorClass::throwError(int32_t errorId, String* a1, String* a2, String* a3)
{
    core()->throwErrorOfClass(this, errorId, a1, a2, a3);
}

} // namespace vm
