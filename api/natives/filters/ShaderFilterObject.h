#pragma once

#include "api/natives/filters/BitmapFilterObject.h"

namespace render {
class PlayerShaderFilter;
}

namespace api {

// The native half of a ShaderFilter: the script Shader and the four extensions of the region it
// paints. The engine filter runs the program the platform makes of the shader's data as it stood when
// the filter was last shown or applied; this player makes none, so the filter is refused.
class ShaderFilterObject : public BitmapFilterObject {
public:
    ShaderFilterObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ShaderFilterObject() override;

    vm::VMObject* shader() const { return shader_; }
    // TypeError 2007 for null, ArgumentError 2171 for a shader without byte code.
    void setShader(vm::VMObject* value);
    // The extensions as a Rectangle (left, top, right - left, bottom - top).
    vm::VMObject* extendBy();
    // Integer edges; null stores zeros; RangeError 2006, storing nothing, when an edge is negative.
    void setExtendBy(vm::VMObject* value);

    // ArgumentError 2171 without a shader holding byte code, 2004 when no program is made of it.
    void prepareForDisplay() override;

protected:
    void copyEngineFilter(const render::PlayerFilter& source) override;

private:
    render::PlayerShaderFilter& shaderFilter() const;
    static bool hasByteCode(vm::VMObject* shader);

    vm::VMObject* shader_ = nullptr;
};

} // namespace api
