#include "api/natives/filters/ShaderFilterObject.h"

#include "api/natives/display/ShaderDataObject.h"
#include "api/natives/display/ShaderObject.h"
#include "api/natives/system/NativeGeometry.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/filters/PlayerShaderFilter.h"
#include "render/soft/shader/ShaderProgramData.h"

#include "vm/types/Toplevel.h"

namespace api {

namespace {

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kIndexOutOfBounds = 2006;
constexpr int32_t kNoByteCode = 2171;

} // namespace

ShaderFilterObject::ShaderFilterObject(vm::VTable* vtable, vm::VMObject* delegate)
    : BitmapFilterObject(vtable, delegate, std::make_unique<render::PlayerShaderFilter>())
{
}

ShaderFilterObject::~ShaderFilterObject()
{
    gc::RCObject::clearSlot(&shader_);
}

render::PlayerShaderFilter& ShaderFilterObject::shaderFilter() const
{
    return static_cast<render::PlayerShaderFilter&>(*filter_);
}

bool ShaderFilterObject::hasByteCode(vm::VMObject* shader)
{
    auto* data = shader ? static_cast<ShaderDataObject*>(static_cast<ShaderObject*>(shader)->data()) : nullptr;
    return data && data->byteCode();
}

void ShaderFilterObject::setShader(vm::VMObject* value)
{
    playerToplevel()->checkNullArgument(value, "shader");
    if (!hasByteCode(value))
        toplevel()->throwArgumentError(kNoByteCode);
    gc::GC::writeBarrierRC(collector(), this, &shader_, value);
}

vm::VMObject* ShaderFilterObject::extendBy()
{
    const render::PlayerShaderFilter& f = shaderFilter();
    return playerToplevel()->newRectangle(f.leftExtension, f.topExtension, f.rightExtension - f.leftExtension,
                                          f.bottomExtension - f.topExtension);
}

void ShaderFilterObject::setExtendBy(vm::VMObject* value)
{
    display::SRECT edges {0, 0, 0, 0};
    if (value) {
        edges = rectangleToSRECT(playerToplevel(), value);
        if (edges.xmin < 0 || edges.xmax < 0 || edges.ymin < 0 || edges.ymax < 0)
            toplevel()->throwRangeError(kIndexOutOfBounds);
    }
    render::PlayerShaderFilter& f = shaderFilter();
    f.leftExtension = edges.xmin;
    f.rightExtension = edges.xmax;
    f.topExtension = edges.ymin;
    f.bottomExtension = edges.ymax;
}

// The program takes the parameters' values and the inputs as they are now; the first input is the
// filtered image.
void ShaderFilterObject::prepareForDisplay()
{
    if (!hasByteCode(shader_))
        toplevel()->throwArgumentError(kNoByteCode);
    auto* shader = static_cast<ShaderObject*>(shader_);
    std::shared_ptr<const render::ShaderProgramData> program = static_cast<ShaderDataObject*>(shader->data())->program(1, shader->fast());
    if (!program)
        toplevel()->throwArgumentError(kInvalidParameter);
    shaderFilter().setShader(shader_, std::move(program));
}

// The extensions only: the engine filter names its shader by address, which says nothing about a live
// script Shader.
void ShaderFilterObject::copyEngineFilter(const render::PlayerFilter& source)
{
    const auto& from = static_cast<const render::PlayerShaderFilter&>(source);
    render::PlayerShaderFilter& to = shaderFilter();
    to.leftExtension = from.leftExtension;
    to.rightExtension = from.rightExtension;
    to.topExtension = from.topExtension;
    to.bottomExtension = from.bottomExtension;
}

} // namespace api
