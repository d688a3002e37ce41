#pragma once

#include "vm/objects/VMObject.h"

namespace api {

// A script menu. Menus belong to the primordial player: a worker cannot make one.
class NativeMenuObject : public vm::VMObject {
public:
    NativeMenuObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}
};

} // namespace api
