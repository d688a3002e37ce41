#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace vm {
class String;
}

namespace api {

// The native half of a ShaderParameter: one parameter a shader's byte code declares, published on
// its ShaderData under the parameter's name, its value an Array of the type's components.
class ShaderParameterObject : public vm::VMObject {
public:
    static constexpr int32_t kClassId = 527;
    // The ShaderParameterType words in the order of their type numbers.
    static constexpr int32_t typeCount = 15;

    ShaderParameterObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ShaderParameterObject() override;

    // A new parameter of the type number (0 to typeCount - 1) and index, without a value.
    static ShaderParameterObject* make(vm::VMObject* self, int32_t type, int32_t index);
    // The parameter of a property value, or null when the value is none.
    static ShaderParameterObject* fromAtom(vm::VMObject* self, vm::Atom value);

    int32_t typeNumber() const { return type_; }

    // --- natives ---
    vm::VMObject* value() const { return value_; }
    void setValue(vm::VMObject* value);
    vm::String* type();
    int32_t index() const { return index_; }

private:
    vm::VMObject* value_ = nullptr;
    int32_t type_ = 0;
    int32_t index_ = 0;
};

} // namespace api
