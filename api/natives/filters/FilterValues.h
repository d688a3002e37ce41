#pragma once

#include <cstdint>

namespace player {
class PlayerToplevel;
}

namespace vm {
class ArrayObject;
class VMObject;
}

namespace api {

// The clamps the filter accessors share and the Arrays they read and make.
struct FilterValues {
    // 0..255; NaN gives 0.
    static double blur(double value);
    static int32_t quality(int32_t value) { return value < 0 ? 0 : value > 15 ? 15 : value; }
    // 8.8 fixed point, 0..65280; NaN gives 0.
    static int32_t strength(double value);
    // Truncated toward zero, then clamped; NaN gives low.
    static int32_t clampedInt(double value, int32_t low, int32_t high);
    // The Array a setter was given; TypeError 2007 with name for null, ArgumentError 2005 for another object.
    static vm::ArrayObject* array(player::PlayerToplevel* toplevel, vm::VMObject* value, const char* name);
    static vm::ArrayObject* newArray(player::PlayerToplevel* toplevel);
};

} // namespace api
