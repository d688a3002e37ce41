#include "api/natives/media/CameraClass.h"

#include "api/natives/media/CameraObject.h"
#include "api/natives/media/MicrophoneInstance.h"
#include "api/natives/media/SoundScript.h"

#include "legacy/natives/CaptureDeviceList.h"
#include "legacy/natives/LegacyCamera.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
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

namespace {

player::CorePlayer& playerOf(vm::ClassClosure& closure)
{
    return static_cast<player::PlayerQvmCore*>(closure.core())->player();
}

} // namespace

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

vm::VMObject* CameraClass::getCamera(vm::String* name)
{
    player::CorePlayer& player = playerOf(*this);
    const std::string wanted = name ? SoundScript::utf8(name) : std::string();
    legacy::LegacyCamera* camera = player.captureDevices().getCamera(player.movieContent().legacyRuntime().context(), name ? &wanted : nullptr);
    if (!camera)
        return nullptr;
    if (camera->scriptCamera())
        return static_cast<CameraObject*>(camera->scriptCamera());
    vm::Atom argv[] = {toAtom()};
    auto* object = static_cast<CameraObject*>(vm::atomPointer(construct(0, argv)));
    object->attach(camera);
    return object;
}

vm::ArrayObject* CameraClass::get_names()
{
    vm::ArrayObject* names = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray))->newArray();
    for (const auto& [index, name] : playerOf(*this).captureDevices().names())
        names->setUintProperty(uint32_t(index), SoundScript::string(static_cast<player::PlayerToplevel*>(toplevel()), name)->toAtom());
    return names;
}

bool CameraClass::get_isSupported()
{
    return playerOf(*this).captureDevices().host().cameraHardwarePresent();
}

void CameraClass::_scanHardware()
{
    playerOf(*this).captureDevices().rescan();
    MicrophoneInstanceManager::of(playerOf(*this)).refresh();
}

} // namespace api
