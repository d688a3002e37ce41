#include "api/natives/media/MicrophoneClass.h"

#include "api/natives/media/MicrophoneDirectory.h"
#include "api/natives/media/MicrophoneObject.h"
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

MicrophoneDirectory& MicrophoneClass::directory()
{
    if (!directory_) {
        player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
        directory_ = std::make_unique<MicrophoneDirectory>(PlatformFactory::of(player).makeMicrophoneSource());
    }
    return *directory_;
}

void MicrophoneClass::releaseLoopback(display::ScriptPlayer* movie)
{
    if (directory_)
        directory_->releaseLoopback(movie);
}

vm::VMObject* MicrophoneClass::getMicrophone(int32_t index)
{
    std::shared_ptr<NativeMicrophone> microphone = directory().microphone(index);
    if (!microphone)
        return nullptr;
    vm::Atom argv[] = {toAtom()};
    auto* object = static_cast<MicrophoneObject*>(vm::atomPointer(construct(0, argv)));
    object->attach(microphone);
    return object;
}

vm::ArrayObject* MicrophoneClass::get_names()
{
    vm::ArrayObject* names = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray))->newArray();
    uint32_t next = 0;
    for (const std::string& name : directory().names())
        names->setUintProperty(next++, SoundScript::string(static_cast<player::PlayerToplevel*>(toplevel()), name)->toAtom());
    return names;
}

} // namespace api
