#include "api/natives/media/VideoStreamSettingsClass.h"

#include "api/natives/media/VideoStreamSettingsObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

VideoStreamSettingsClass::VideoStreamSettingsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* VideoStreamSettingsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<VideoStreamSettingsClass>(classVTable);
}

vm::VMObject* VideoStreamSettingsClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<VideoStreamSettingsObject>(classObject);
}

} // namespace api
