#pragma once

#include <cstdint>

namespace vm {
class VMObject;
}

namespace api {

// Sprite's drag natives: the player's mouse drag and touch drags move the sprite's node, and the
// object last found under it is its drop target.
class SpriteDrag {
public:
    // The bounds Rectangle's edges are pixels truncated toward zero; null means no bounds.
    static void startDrag(vm::VMObject* sprite, int32_t lockCenter, vm::VMObject* bounds);
    static void stopDrag(vm::VMObject* sprite);
    static void startTouchDrag(vm::VMObject* sprite, int32_t touchPointId, int32_t lockCenter, vm::VMObject* bounds);
    static void stopTouchDrag(vm::VMObject* sprite, int32_t touchPointId);
    // The script object of the last drop target found, or null.
    static vm::VMObject* dropTarget(vm::VMObject* sprite);
};

} // namespace api
