#include "api/natives/display/NativeWindowClass.h"

#include "api/natives/display/NativeWindowObject.h"
#include "api/natives/display/NativeWindowPlatform.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

NativeWindowClass::NativeWindowClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

NativeWindowClass::~NativeWindowClass()
{
    gc::RCObject::clearSlot(&initialWindow_);
}

vm::ClassClosure* NativeWindowClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<NativeWindowClass>(classVTable);
}

vm::VMObject* NativeWindowClass::createInstance(vm::ClassClosure* classObject)
{
    static_cast<player::PlayerToplevel*>(classObject->toplevel())->requirePrimordialPlayer();
    return vm::allocateInstance<NativeWindowObject>(classObject);
}

void NativeWindowClass::setInitialWindow(vm::VMObject* window)
{
    gc::GC::writeBarrierRC(collector(), this, &initialWindow_, window);
}

vm::VMObject* NativeWindowClass::makeInitialWindow(const std::string& title)
{
    if (initialWindow_)
        return initialWindow_;
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    vm::ClassClosure* optionsType = toplevel->playerClass(kInitOptionsClassId);
    vm::Atom argv[1] = {optionsType->toAtom()};
    auto* options = static_cast<vm::VMObject*>(vm::atomPointer(optionsType->construct(0, argv)));
    auto* window = static_cast<NativeWindowObject*>(createInstance(this));
    window->initialize(nullptr);
    window->init(options, NativeWindowSettings {}, false);
    window->setTitle(core()->newStringUTF8(reinterpret_cast<const uint8_t*>(title.data()), int32_t(title.size())));
    window->activate();
    return window;
}

} // namespace api
