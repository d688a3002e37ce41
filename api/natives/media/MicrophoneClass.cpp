#include "api/natives/media/MicrophoneClass.h"

#include "api/natives/media/MicrophoneInstance.h"
#include "api/natives/media/MicrophoneObject.h"
#include "api/natives/media/SoundScript.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <new>

namespace api {

MicrophoneClass::MicrophoneClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

MicrophoneClass::~MicrophoneClass() = default;

vm::ClassClosure* MicrophoneClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<MicrophoneClass>(classVTable);
}

vm::VMObject* MicrophoneClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<MicrophoneObject>(classObject);
}

vm::VMObject* MicrophoneClass::getMicrophone(int32_t index)
{
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
    MicrophoneInstance* instance = MicrophoneInstanceManager::of(player).get(index, this);
    if (!instance)
        return nullptr;
    if (MicrophoneObject* object = instance->object())
        return object;
    vm::Atom argv[] = {toAtom()};
    auto* object = static_cast<MicrophoneObject*>(vm::atomPointer(construct(0, argv)));
    object->attach(instance);
    instance->setObject(object);
    return object;
}

vm::ArrayObject* MicrophoneClass::get_names()
{
    vm::ArrayObject* names = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray))->newArray();
    uint32_t next = 0;
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
    for (const std::string& name : MicrophoneInstanceManager::of(player).names())
        names->setUintProperty(next++, SoundScript::string(static_cast<player::PlayerToplevel*>(toplevel()), name)->toAtom());
    return names;
}

} // namespace api
