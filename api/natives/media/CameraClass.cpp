#include "api/natives/media/CameraClass.h"

#include "api/natives/media/CameraDirectory.h"
#include "api/natives/media/CameraObject.h"
#include "api/natives/media/MicrophoneInstance.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/system/PlatformFactory.h"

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

CameraClass::CameraClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

CameraClass::~CameraClass() = default;

vm::ClassClosure* CameraClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<CameraClass>(classVTable);
}

vm::VMObject* CameraClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<CameraObject>(classObject);
}

CameraDirectory& CameraClass::directory()
{
    if (!directory_) {
        player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
        directory_ = std::make_unique<CameraDirectory>(PlatformFactory::of(player).makeCameraSource());
    }
    return *directory_;
}

vm::VMObject* CameraClass::getCamera(vm::String* name)
{
    const std::string wanted = name ? SoundScript::utf8(name) : std::string();
    std::shared_ptr<NativeCamera> camera = directory().camera(name ? &wanted : nullptr);
    if (!camera)
        return nullptr;
    vm::Atom argv[] = {toAtom()};
    auto* object = static_cast<CameraObject*>(vm::atomPointer(construct(0, argv)));
    object->attach(camera);
    return object;
}

vm::ArrayObject* CameraClass::get_names()
{
    vm::ArrayObject* names = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray))->newArray();
    uint32_t next = 0;
    for (const std::string& name : directory().names())
        names->setUintProperty(next++, SoundScript::string(static_cast<player::PlayerToplevel*>(toplevel()), name)->toAtom());
    return names;
}

bool CameraClass::get_isSupported()
{
    return directory().isSupported();
}

void CameraClass::_scanHardware()
{
    directory().rescan();
    MicrophoneInstanceManager::of(static_cast<player::PlayerQvmCore*>(core())->player()).refresh();
}

} // namespace api
