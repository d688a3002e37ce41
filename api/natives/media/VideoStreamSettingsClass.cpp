#include "api/natives/media/VideoStreamSettingsClass.h"

#include "api/natives/media/VideoStreamSettingsObject.h"

#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace api {

VideoStreamSettingsClass::VideoStreamSettingsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* VideoStreamSettingsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(VideoStreamSettingsClass), classVTable->traits());
    return ::new (memory) VideoStreamSettingsClass(classVTable);
}

vm::VMObject* VideoStreamSettingsClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(VideoStreamSettingsObject), vtable->traits());
    return ::new (memory) VideoStreamSettingsObject(vtable, classObject->prototype());
}

} // namespace api
