#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace render {
class ShaderByteCode;
struct ShaderProgramData;
}

namespace api {

// The native half of a ShaderData: the byte code it was made from and, when the bytes hold a program,
// its parameters and inputs published as ShaderParameter and ShaderInput properties by name.
class ShaderDataObject : public vm::VMObject {
public:
    ShaderDataObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ShaderDataObject() override;

    vm::VMObject* byteCode() const { return byteCode_; }
    // TypeError 2007 "byteCode" for null. Bytes that hold no program are kept, publishing nothing.
    void setByteCode(vm::VMObject* byteCode);
    const std::shared_ptr<const render::ShaderByteCode>& code() const { return code_; }

    // The program with the parameters' present values and copies of the inputs from firstInput on (the
    // caller supplies the earlier ones). Null without a program; ArgumentError 2004 for an input without
    // a value, or whose ByteArray or Vector holds fewer than width × height × channels numbers.
    std::shared_ptr<render::ShaderProgramData> program(int32_t firstInput);

private:
    vm::VMObject* byteCode_ = nullptr;
    std::shared_ptr<const render::ShaderByteCode> code_;
};

} // namespace api
