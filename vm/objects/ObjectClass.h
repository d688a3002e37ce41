#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of Object; its prototype ends every delegate chain.
class ObjectClass : public ClassClosure {
public:
    explicit ObjectClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
};

} // namespace vm
