#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of String: no wrapper objects exist, so calling and
// constructing both answer the primitive string of the first argument.
class StringClass : public ClassClosure {
public:
    explicit StringClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;
};

} // namespace vm
