#include "api/natives/events/KeyboardClass.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace api {

KeyboardClass::KeyboardClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* KeyboardClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<KeyboardClass>(classVTable);
}

bool KeyboardClass::hasVirtualKeyboard()
{
    return static_cast<player::PlayerQvmCore*>(core())->player().hasVirtualKeyboard();
}

vm::String* KeyboardClass::physicalKeyboardType()
{
    const int32_t keys = static_cast<player::PlayerQvmCore*>(core())->player().keyboardCapabilities();
    return core()->internStringLatin1(keys & 1 ? "alphanumeric" : keys & 2 ? "keypad" : "none");
}

XMLUIClass::XMLUIClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* XMLUIClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<XMLUIClass>(classVTable);
}

void XMLUIClass::refuse()
{
    toplevel()->throwError(vm::kClassIllegalOperationError, 2013);
}

} // namespace api
