#include "api/natives/filters/FilterValues.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"

namespace api {

double FilterValues::blur(double value)
{
    if (!(value > 0))
        return 0;
    return value > 255 ? 255 : value;
}

int32_t FilterValues::strength(double value)
{
    return clampedInt(value * 256, 0, 65280);
}

int32_t FilterValues::clampedInt(double value, int32_t low, int32_t high)
{
    if (!(value > low))
        return low;
    return value >= high ? high : int32_t(value);
}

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
