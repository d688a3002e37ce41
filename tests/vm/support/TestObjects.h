#pragma once

#include "vm/core/String.h"
#include "vm/objects/VMObject.h"

namespace vmtest {

// An error instance as the error classes make it: the message and the id.
class TestErrorObject : public vm::VMObject {
public:
    ~TestErrorObject() override { gc::RCObject::clearSlot(&message); }
    vm::String* toString() override { return message; }
    vm::Atom defaultValue() override { return message->toAtom(); }

    vm::String* message = nullptr;
    int32_t errorId = 0;
};

// Stands in for a builtin error class object: construct makes an instance.
class TestErrorClass : public vm::VMObject {
public:
    vm::Atom construct(int32_t argc, vm::Atom* argv) override;
    int32_t constructed = 0;
};

// Registers a counted error class for each builtin error kind with the core.
void installErrorClasses(vm::VMCore* core);

// An object whose default value is a fixed atom.
class ValueObject : public vm::VMObject {
public:
    explicit ValueObject(vm::Atom value) : value(value) {}
    vm::Atom defaultValue() override { return value; }
    vm::Atom value;
};

} // namespace vmtest
