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

// The Arrays the filter accessors read and make.
struct FilterValues {
    // The Array a setter was given; TypeError 2007 with name for null, ArgumentError 2005 for another object.
    static vm::ArrayObject* array(player::PlayerToplevel* toplevel, vm::VMObject* value, const char* name);
    static vm::ArrayObject* newArray(player::PlayerToplevel* toplevel);
};

} // namespace api
