#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace render {
struct ShaderProgramData;
}

namespace api {

// The native half of a ShaderData: the byte code it was made from. This player compiles no byte code,
// so the data publishes no parameters or inputs.
class ShaderDataObject : public vm::VMObject {
public:
    ShaderDataObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ShaderDataObject() override;

    vm::VMObject* byteCode() const { return byteCode_; }
    // TypeError 2007 "byteCode" for null.
    void setByteCode(vm::VMObject* byteCode);

    // The program the player's platform shader support makes of the data (PlatformShaderSupport::program),
    // null when it makes none.
    std::shared_ptr<const render::ShaderProgramData> program(int32_t firstInput, bool fast);

private:
    vm::VMObject* byteCode_ = nullptr;
};

} // namespace api
