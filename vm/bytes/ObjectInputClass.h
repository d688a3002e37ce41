#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <memory>

namespace vm {

class Toplevel;

class ObjectInput;
class ObjectInputObject;

// The class object of ObjectInput: script code cannot construct one
// (ArgumentError 2012); the encoder makes the input of readExternal.
class ObjectInputClass : public ClassClosure {
public:
    static constexpr int32_t kClassId = 50;

    explicit ObjectInputClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    // The class of the toplevel, made on first use; null until the builtin block binds it to this type.
    static ObjectInputClass* of(Toplevel* toplevel);

    ObjectInputObject* newInput(std::shared_ptr<ObjectInput> input);
};

} // namespace vm
