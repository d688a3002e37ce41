#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of MethodClosure: a generic class object; closures are made by
// MethodClosure::create, never constructed from script.
class MethodClosureClass : public ClassClosure {
public:
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
};

static_assert(sizeof(MethodClosureClass) == sizeof(ClassClosure), "made by the generic creator");

} // namespace vm
