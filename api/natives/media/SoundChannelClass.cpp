#include "api/natives/media/SoundChannelClass.h"

#include "api/natives/media/SoundChannelObject.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

SoundChannelClass::SoundChannelClass(vm::VTable* classVTable)
    : vm::ClassClosure(classVTable, createInstance), playing_(classVTable->core()->collector())
{
    createDefaultPrototype();
}

vm::ClassClosure* SoundChannelClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SoundChannelClass>(classVTable);
}

vm::VMObject* SoundChannelClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<SoundChannelObject>(classObject);
}

SoundChannelObject* SoundChannelClass::newChannel()
{
    vm::Atom receiver = toAtom();
    return static_cast<SoundChannelObject*>(vm::atomPointer(construct(0, &receiver)));
}

void SoundChannelClass::keepPlaying(SoundChannelObject* channel)
{
    if (playing_.indexOf(channel) < 0)
        playing_.add(channel);
}

void SoundChannelClass::forget(SoundChannelObject* channel)
{
    if (playing_.isDestroyed())
        return;
    const int32_t index = playing_.indexOf(channel);
    if (index >= 0)
        playing_.removeAt(uint32_t(index));
}

} // namespace api
