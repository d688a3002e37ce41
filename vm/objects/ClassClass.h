#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of Class: classes are made by class definitions only.
class ClassClass : public ClassClosure {
public:
    explicit ClassClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    Atom construct(int32_t argc, Atom* argv) override;
};

} // namespace vm
