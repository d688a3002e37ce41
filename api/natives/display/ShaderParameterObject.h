#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <vector>

namespace vm {
class String;
}

namespace api {

// The native half of a ShaderParameter: one parameter a shader's byte code declares, published on
// its ShaderData under the parameter's name. The value an Array of the type's components.
class ShaderParameterObject : public vm::VMObject {
public:
    static constexpr int32_t kClassId = 527;

    ShaderParameterObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ShaderParameterObject() override;

    // A new parameter of the type (a ShaderParameterType position) holding the raw defaults.
    static ShaderParameterObject* make(vm::VMObject* self, int32_t type, int32_t index, const std::vector<uint32_t>& defaults);
    // The parameter of a property value, or null when the value is none.
    static ShaderParameterObject* fromAtom(vm::VMObject* self, vm::Atom value);

    // The components as the program takes them (raw bits); elements missing or beyond the value's length
    // are absent from the list.
    std::vector<uint32_t> components();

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
