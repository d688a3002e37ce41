#include "api/natives/system/NativeGeometry.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"

#include <cmath>

namespace api {

display::SRECT rectangleToSRECT(player::PlayerToplevel* toplevel, vm::VMObject* rectangle)
{
    vm::VMCore* core = toplevel->core();
    auto number = [&](const char* name) {
        return core->atomToNumber(toplevel->getPublicProperty(rectangle->toAtom(), core->internConstantString(name)));
    };
    const double x = number("x");
    const double y = number("y");
    display::SRECT out;
    out.xmin = int32_t(std::nearbyint(x));
    out.xmax = int32_t(std::nearbyint(x + number("width")));
    out.ymin = int32_t(std::nearbyint(y));
    out.ymax = int32_t(std::nearbyint(y + number("height")));
    return out;
}

} // namespace api
