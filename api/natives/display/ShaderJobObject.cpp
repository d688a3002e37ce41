#include "api/natives/display/ShaderJobObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/AtomBarriers.h"

namespace api {

ShaderJobObject::ShaderJobObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

ShaderJobObject::~ShaderJobObject()
{
    gc::RCObject::clearSlot(&shader_);
    vm::atomClearRC(&target_);
}

void ShaderJobObject::setShader(vm::VMObject* shader)
{
    gc::GC::writeBarrierRC(collector(), this, &shader_, shader);
}

void ShaderJobObject::setTarget(vm::Atom target)
{
    vm::atomWriteBarrierRC(collector(), this, &target_, target);
}

} // namespace api
