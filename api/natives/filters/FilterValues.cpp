#include "api/natives/filters/FilterValues.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"

namespace api {

vm::ArrayObject* FilterValues::array(player::PlayerToplevel* toplevel, vm::VMObject* value, const char* name)
{
    toplevel->checkNullArgument(value, name);
    vm::ArrayObject* found = toplevel->asArray(value->toAtom());
    if (!found)
        toplevel->throwArgumentError(2005, toplevel->core()->internConstantString("0"), toplevel->core()->internConstantString("Array"));
    return found;
}

vm::ArrayObject* FilterValues::newArray(player::PlayerToplevel* toplevel)
{
    return static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
}

} // namespace api
