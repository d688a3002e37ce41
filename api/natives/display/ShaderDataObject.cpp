#include "api/natives/display/ShaderDataObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"

namespace api {

ShaderDataObject::ShaderDataObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

ShaderDataObject::~ShaderDataObject()
{
    gc::RCObject::clearSlot(&byteCode_);
}

void ShaderDataObject::setByteCode(vm::VMObject* byteCode)
{
    gc::GC::writeBarrierRC(collector(), this, &byteCode_, byteCode);
}

} // namespace api
