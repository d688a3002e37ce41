#include "api/natives/events/MouseClass.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

MouseClass::MouseClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* MouseClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<MouseClass>(classVTable);
}

void MouseClass::hide()
{
    static_cast<player::PlayerQvmCore*>(core())->player().showMouse(false);
}

void MouseClass::show()
{
    static_cast<player::PlayerQvmCore*>(core())->player().showMouse(true);
}

} // namespace api
