#include "vm/objects/ErrorObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"

namespace vm {

ErrorObject::ErrorObject(VTable* vtable, VMObject* delegate) : VMObject(vtable, delegate)
{
    gc::GC::writeBarrier(collector(), this, &stackTrace_, core()->newStackTrace());
}

VMObject* ErrorObject::createInstance(ClassClosure* classObject)
{
    VTable* ivtable = classObject->instanceVTable();
    void* memory = allocate(ivtable->core()->collector(), sizeof(ErrorObject), ivtable->traits());
    return ::new (memory) ErrorObject(ivtable, classObject->prototype());
}

} // namespace vm
