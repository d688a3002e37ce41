#include "api/natives/movie_clip/MovieClipClass.h"

#include "api/natives/movie_clip/MovieClipObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

MovieClipClass::MovieClipClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* MovieClipClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<MovieClipClass>(classVTable);
}

vm::VMObject* MovieClipClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<MovieClipObject>(classObject);
}

} // namespace api
