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
    // ArgumentError 2008 "precisionHint" for a word other than "full" or "fast".
    void setPrecisionHint(vm::String* hint);

private:
    vm::VMObject* data_ = nullptr;
    bool fast_ = false;
};

} // namespace api
