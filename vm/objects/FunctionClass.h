#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of Function, registered with its toplevel.
class FunctionClass : public ClassClosure {
public:
    explicit FunctionClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    // new Function() makes an empty function, which the compiled library does not support.
    Atom construct(int32_t argc, Atom* argv) override;
};

} // namespace vm
