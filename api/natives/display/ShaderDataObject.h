#pragma once

#include "vm/objects/VMObject.h"

namespace api {

// The native half of a ShaderData: the byte code it was made from.
class ShaderDataObject : public vm::VMObject {
public:
    ShaderDataObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ShaderDataObject() override;

    vm::VMObject* byteCode() const { return byteCode_; }
    void setByteCode(vm::VMObject* byteCode);

private:
    vm::VMObject* byteCode_ = nullptr;
};

} // namespace api
