#include "api/script/ClassConstants.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

namespace api {

void setStringConstants(vm::VMObject* classObject, std::initializer_list<StringConstant> constants)
{
    vm::VMCore* core = classObject->core();
    vm::TraitsBindings* bindings = classObject->traits()->getBindings();
    for (const StringConstant& constant : constants) {
        const intptr_t binding = bindings->findByName(core->internConstantString(constant.name));
        classObject->coerceAndSetSlot(vm::TraitsBindings::idOf(binding), core->internConstantString(constant.value)->toAtom());
    }
}

} // namespace api
