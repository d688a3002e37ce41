#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of uint: its values are integer atoms, so constructing
// and calling both convert the argument.
class UIntClass : public ClassClosure {
public:
    explicit UIntClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
};

} // namespace vm
