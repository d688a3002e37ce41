#include "api/script/ScriptPropertyAccess.h"

#include "player/core/script/PlayerToplevel.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <vector>

namespace api {

ScriptPropertyAccess::ScriptPropertyAccess(vm::VMObject* self, vm::MethodEnv* env) : self_(self), env_(env), core_(env->core()) {}

namespace {

uint32_t bindingId(vm::VMObject* object, const char* name)
{
    return vm::TraitsBindings::idOf(object->traits()->getBindings()->findByName(object->core()->internConstantString(name)));
}

} // namespace

vm::Atom ScriptPropertyAccess::call(const char* name, std::initializer_list<vm::Atom> arguments)
{
    std::vector<vm::Atom> argv {self_->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return self_->vtable()->methodAt(bindingId(self_, name))->invoke(int32_t(arguments.size()), argv.data());
}

vm::VMObject* ScriptPropertyAccess::boundMethod(const char* name)
{
    return vm::MethodClosure::create(env_->toplevel(), self_->vtable()->methodAt(bindingId(self_, name)), self_->toAtom());
}

vm::Atom ScriptPropertyAccess::slot(const char* name)
{
    return self_->getSlotAtom(bindingId(self_, name));
}

void ScriptPropertyAccess::setSlot(const char* name, vm::Atom value)
{
    self_->coerceAndSetSlot(bindingId(self_, name), value);
}

void ScriptPropertyAccess::set(const char* name, vm::Atom value)
{
    env_->toplevel()->setPublicProperty(self_->toAtom(), core_->internConstantString(name), value);
}

void ScriptPropertyAccess::setNumber(const char* name, double value)
{
    set(name, core_->doubleToAtom(value));
}

void ScriptPropertyAccess::setUint(const char* name, uint32_t value)
{
    set(name, core_->uintToAtom(value));
}

void ScriptPropertyAccess::setInt(const char* name, int32_t value)
{
    set(name, core_->intToAtom(value));
}

void ScriptPropertyAccess::setBoolean(const char* name, int32_t value)
{
    set(name, value ? vm::kTrueAtom : vm::kFalseAtom);
}

void ScriptPropertyAccess::setString(const char* name, vm::String* value)
{
    set(name, value ? value->toAtom() : vm::kNullObjectAtom);
}

void ScriptPropertyAccess::setObject(const char* name, vm::VMObject* value)
{
    set(name, value ? value->toAtom() : vm::kNullObjectAtom);
}

void ScriptPropertyAccess::setIfGiven(const char* name, vm::VMObject* value)
{
    if (value)
        set(name, value->toAtom());
}

vm::Atom ScriptPropertyAccess::get(const char* name)
{
    return env_->toplevel()->getPublicProperty(self_->toAtom(), core_->internConstantString(name));
}

vm::VMObject* ScriptPropertyAccess::cloneAs(uint32_t classId, std::initializer_list<const char*> names)
{
    vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(env_->toplevel())->playerClass(int32_t(classId));
    // The values read stay on the stack, where the collector finds them while the construction
    // allocates: a getter may answer a value nothing else holds.
    vm::Atom argv[kMaxCloneArguments + 1] = {type->toAtom()};
    int32_t count = 0;
    for (const char* name : names) {
        if (count == kMaxCloneArguments)
            break;
        argv[++count] = get(name);
    }
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(count, argv)));
}

} // namespace api
