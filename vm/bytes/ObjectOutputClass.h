#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <memory>

namespace vm {

class Toplevel;

class ObjectOutput;
class ObjectOutputObject;

// The class object of ObjectOutput: script code cannot construct one
// (ArgumentError 2012); the encoder makes the output of writeExternal.
class ObjectOutputClass : public ClassClosure {
public:
    static constexpr int32_t kClassId = 55;

    explicit ObjectOutputClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    // The class of the toplevel, made on first use; null until the builtin block binds it to this type.
    static ObjectOutputClass* of(Toplevel* toplevel);

    ObjectOutputObject* newOutput(std::shared_ptr<ObjectOutput> output);
};

} // namespace vm
