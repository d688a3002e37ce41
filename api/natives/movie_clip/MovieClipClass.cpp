#include "api/natives/movie_clip/MovieClipClass.h"

#include "api/natives/movie_clip/MovieClipObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

MovieClipClass::MovieClipClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* MovieClipClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(MovieClipClass), classVTable->traits());
    return ::new (memory) MovieClipClass(classVTable);
}

vm::VMObject* MovieClipClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(MovieClipObject), vtable->traits());
    return ::new (memory) MovieClipObject(vtable, classObject->prototype());
}

} // namespace api
