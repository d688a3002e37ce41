#include "api/natives/media/CameraUIClass.h"

#include "api/natives/media/CameraDirectory.h"
#include "api/natives/system/PlatformFactory.h"

#include "player/core/script/PlayerQvmCore.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <new>

namespace api {

CameraUIClass::CameraUIClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* CameraUIClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<CameraUIClass>(classVTable);
}

vm::VMObject* CameraUIClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<CameraUIObject>(classObject);
}

bool CameraUIClass::get_isSupported()
{
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
    return PlatformFactory::of(player).makeCameraSource()->isSupported();
}

CameraUIObject::CameraUIObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

void CameraUIObject::internalLaunch(vm::String*)
{
    vm::TraitsBindings* bindings = traits()->getBindings();
    const intptr_t binding = bindings->findByName(core()->internConstantString("handleUnavailableFeature"));
    vm::VMObject* handler = vm::MethodClosure::create(toplevel(), vtable()->methodAt(vm::TraitsBindings::idOf(binding)), toAtom());
    vm::Atom argv[] = {toAtom()};
    toplevel()->callValue(handler->toAtom(), 0, argv);
}

} // namespace api
