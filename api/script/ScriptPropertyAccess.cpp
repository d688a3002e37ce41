#include "api/script/ScriptPropertyAccess.h"

#include "player/core/script/PlayerToplevel.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <vector>

namespace api {

ScriptPropertyAccess::ScriptPropertyAccess(vm::VMObject* self, vm::MethodEnv* env) : self_(self), env_(env), core_(env->core()) {}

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
    std::vector<vm::Atom> argv {type->toAtom()};
    for (const char* name : names)
        argv.push_back(get(name));
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(names.size()), argv.data())));
}

} // namespace api
