#pragma once

#include "vm/objects/VMObject.h"

namespace api {

// The native half of a Shader: its data object and its precision hint.
class ShaderObject : public vm::VMObject {
public:
    ShaderObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ShaderObject() override;

    // Null until byte code or data is given.
    vm::VMObject* data() const { return data_; }
    void setData(vm::VMObject* data);
    // "full" until set.
    vm::String* precisionHint();
    // ArgumentError 2004 for anything but the interned words "full" and "fast", null included: the
    // value is compared by identity, so an equal word built at run time is refused.
    void setPrecisionHint(vm::String* hint);
    bool fast() const { return fast_; }

private:
    vm::VMObject* data_ = nullptr;
    bool fast_ = false;
};

} // namespace api
