#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of int: its values are integer atoms, so constructing
// and calling both convert the argument.
class IntClass : public ClassClosure {
public:
    explicit IntClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
};

} // namespace vm
