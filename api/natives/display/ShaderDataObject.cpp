#include "api/natives/display/ShaderDataObject.h"

#include "api/natives/display/PlatformShaderSupport.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptApiServices.h"

namespace api {

namespace {

PlatformShaderSupport* supportOf(vm::VMObject* object)
{
    return static_cast<player::PlayerQvmCore*>(object->core())->api().shaderSupport();
}

} // namespace

ShaderDataObject::ShaderDataObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

ShaderDataObject::~ShaderDataObject()
{
    gc::RCObject::clearSlot(&byteCode_);
}

void ShaderDataObject::setByteCode(vm::VMObject* byteCode)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(byteCode, "byteCode");
    gc::GC::writeBarrierRC(collector(), this, &byteCode_, byteCode);
    if (PlatformShaderSupport* support = supportOf(this))
        support->prepare(*this);
}

std::shared_ptr<const render::ShaderProgramData> ShaderDataObject::program(int32_t firstInput, bool fast)
{
    PlatformShaderSupport* support = supportOf(this);
    return support ? support->program(*this, firstInput, fast) : nullptr;
}

} // namespace api
