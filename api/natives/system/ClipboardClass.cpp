#include "api/natives/system/ClipboardClass.h"

#include "api/natives/system/ClipboardObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

ClipboardClass::ClipboardClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

ClipboardClass::~ClipboardClass()
{
    gc::RCObject::clearSlot(&general_);
}

vm::ClassClosure* ClipboardClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ClipboardClass>(classVTable);
}

vm::VMObject* ClipboardClass::createInstance(vm::ClassClosure* classObject)
{
    static_cast<player::PlayerToplevel*>(classObject->toplevel())->requirePrimordialPlayer();
    return vm::allocateInstance<ClipboardObject>(classObject);
}

vm::VMObject* ClipboardClass::get_generalClipboard()
{
    if (!static_cast<player::PlayerToplevel*>(toplevel())->isPrimordialPlayer())
        return nullptr;
    if (!general_) {
        vm::Atom argv[1] = {toAtom()};
        auto* clipboard = static_cast<ClipboardObject*>(vm::atomPointer(construct(0, argv)));
        clipboard->becomeGeneral();
        gc::GC::writeBarrierRC(collector(), this, &general_, clipboard);
    }
    return general_;
}

} // namespace api
