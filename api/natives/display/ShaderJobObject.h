#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>

namespace api {

// The native half of a ShaderJob: the shader, the target it writes and the size of the work.
class ShaderJobObject : public EventDispatcherObject {
public:
    ShaderJobObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ShaderJobObject() override;

    vm::VMObject* shader() const { return shader_; }
    void setShader(vm::VMObject* shader);
    vm::Atom target() const { return target_; }
    void setTarget(vm::Atom target);
    int32_t width() const { return width_; }
    void setWidth(int32_t width) { width_ = width; }
    int32_t height() const { return height_; }
    void setHeight(int32_t height) { height_ = height; }

private:
    vm::VMObject* shader_ = nullptr;
    vm::Atom target_ = vm::kNullObjectAtom;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

} // namespace api
