#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>


namespace vm {

class Toplevel;

class DynamicPropertySink;
class DynamicPropertyOutputObject;

// The class object of DynamicPropertyOutput: script code cannot construct one
// (ArgumentError 2012); the encoder makes the output of a dynamic property writer.
class DynamicPropertyOutputClass : public ClassClosure {
public:
    static constexpr int32_t kClassId = 56;

    explicit DynamicPropertyOutputClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    // The class of the toplevel, made on first use; null until the builtin block binds it to this type.
    static DynamicPropertyOutputClass* of(Toplevel* toplevel);

    DynamicPropertyOutputObject* newOutput(DynamicPropertySink* writer);
};

} // namespace vm
