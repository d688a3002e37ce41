#include "api/natives/text/StageTextClass.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"

namespace api {

StageTextClass::StageTextClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StageTextClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<StageTextClass>(classVTable);
}

vm::VMObject* StageTextClass::createInstance(vm::ClassClosure* classObject)
{
    StageTextObject::checkCreation(static_cast<player::PlayerToplevel*>(classObject->toplevel()));
    return vm::allocateInstance<StageTextObject>(classObject);
}

StageTextImplClass::StageTextImplClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StageTextImplClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<StageTextImplClass>(classVTable);
}

vm::VMObject* StageTextImplClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<StageTextImplObject>(classObject);
}

StageTextImplObject::StageTextImplObject(vm::VTable* vtable, vm::VMObject* delegate) : DisplayObject(vtable, delegate)
{
    setFlags(flags() | kNativeView);
}

StageTextImplObject::~StageTextImplObject() = default;

void StageTextImplObject::onNativeFocusOut()
{
    if (owner_)
        owner_->focusLeft();
}

void StageTextImplObject::onNativeSoftKeyboardActivate()
{
    if (owner_)
        owner_->softKeyboardEvent("softKeyboardActivate", false, nullptr);
}

bool StageTextImplObject::onNativeSoftKeyboardActivating()
{
    return owner_ && owner_->softKeyboardEvent("softKeyboardActivating", true, nullptr);
}

void StageTextImplObject::onNativeSoftKeyboardDeactivate(vm::String* triggerType)
{
    if (owner_)
        owner_->softKeyboardEvent("softKeyboardDeactivate", false, triggerType);
}

StageTextInitOptionsClass::StageTextInitOptionsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StageTextInitOptionsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<StageTextInitOptionsClass>(classVTable);
}

vm::VMObject* StageTextInitOptionsClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateLazilyFinalizedInstance<StageTextInitOptionsObject>(classObject);
}

} // namespace api
