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
    // ArgumentError 2004 for anything but the words "full" and "fast", null included. The words are
    // compared by their text, so a word built at run time is taken too.
    void setPrecisionHint(vm::String* hint);

private:
    vm::VMObject* data_ = nullptr;
    bool fast_ = false;
};

} // namespace api
