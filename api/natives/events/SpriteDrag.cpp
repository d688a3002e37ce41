#include "api/natives/events/SpriteDrag.h"

#include "api/natives/display/DisplayObject.h"

#include "display/PointerInput.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <cmath>

namespace api {

namespace {

struct DragBounds {
    bool given = false;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

int32_t truncatedPixels(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::trunc(value))));
}

DragBounds boundsOf(vm::VMObject* sprite, vm::VMObject* rectangle)
{
    DragBounds bounds;
    if (!rectangle)
        return bounds;
    vm::VMCore* core = sprite->core();
    vm::Toplevel* toplevel = sprite->toplevel();
    auto field = [&](const char* name) {
        return core->atomToNumber(toplevel->getPublicProperty(rectangle->toAtom(), core->internConstantString(name)));
    };
    const double x = field("x"), y = field("y");
    bounds = {true, truncatedPixels(x), truncatedPixels(y), truncatedPixels(x + field("width")), truncatedPixels(y + field("height"))};
    return bounds;
}

player::CorePlayer& playerOf(vm::VMObject* sprite)
{
    return static_cast<player::PlayerQvmCore*>(sprite->core())->player();
}

display::SObject* nodeOf(vm::VMObject* sprite)
{
    return static_cast<DisplayObject*>(sprite)->node();
}

} // namespace

void SpriteDrag::startDrag(vm::VMObject* sprite, int32_t lockCenter, vm::VMObject* bounds)
{
    const DragBounds b = boundsOf(sprite, bounds);
    display::PointerInput* pointer = playerOf(sprite).pointerInput();
    if (display::SObject* node = nodeOf(sprite); node && pointer)
        pointer->startDrag(node, lockCenter != 0, b.given, b.left, b.top, b.right, b.bottom);
}

void SpriteDrag::stopDrag(vm::VMObject* sprite)
{
    player::CorePlayer& player = playerOf(sprite);
    if (display::PointerInput* pointer = player.pointerInput())
        pointer->stopDrag(!player.paused);
}

void SpriteDrag::startTouchDrag(vm::VMObject* sprite, int32_t touchPointId, int32_t lockCenter, vm::VMObject* bounds)
{
    const DragBounds b = boundsOf(sprite, bounds);
    display::PointerInput* pointer = playerOf(sprite).pointerInput();
    if (display::SObject* node = nodeOf(sprite); node && pointer)
        pointer->startTouchDrag(touchPointId, node, lockCenter != 0, b.given, b.left, b.top, b.right, b.bottom);
}

void SpriteDrag::stopTouchDrag(vm::VMObject* sprite, int32_t touchPointId)
{
    player::CorePlayer& player = playerOf(sprite);
    if (display::PointerInput* pointer = player.pointerInput())
        pointer->stopTouchDrag(touchPointId, !player.paused);
}

vm::VMObject* SpriteDrag::dropTarget(vm::VMObject* sprite)
{
    display::PointerInput* pointer = playerOf(sprite).pointerInput();
    display::SObject* node = nodeOf(sprite);
    display::SObject* target = node && pointer ? pointer->scriptDropTarget(node) : nullptr;
    return target ? DisplayObject::of(target) : nullptr;
}

} // namespace api
