#include "api/script/ClassConstants.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

namespace api {

namespace {

void storeSlot(vm::VMObject* classObject, const char* name, vm::Atom value)
{
    vm::String* text = classObject->core()->internConstantString(name);
    classObject->coerceAndSetSlot(vm::TraitsBindings::idOf(classObject->traits()->getBindings()->findByName(text)), value);
}

} // namespace

void ClassConstants::store(vm::VMObject* classObject, std::initializer_list<Text> constants)
{
    vm::VMCore* core = classObject->core();
    for (const auto& [name, text] : constants)
        storeSlot(classObject, name, core->internConstantString(text)->toAtom());
}

void ClassConstants::store(vm::VMObject* classObject, std::initializer_list<Unsigned> constants)
{
    vm::VMCore* core = classObject->core();
    for (const auto& [name, value] : constants)
        storeSlot(classObject, name, core->uintToAtom(value));
}

} // namespace api
