#include "api/natives/display/ShaderObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace api {

ShaderObject::ShaderObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

ShaderObject::~ShaderObject()
{
    gc::RCObject::clearSlot(&data_);
}

void ShaderObject::setData(vm::VMObject* data)
{
    gc::GC::writeBarrierRC(collector(), this, &data_, data);
}

vm::String* ShaderObject::precisionHint()
{
    return core()->internConstantString(fast_ ? "fast" : "full");
}

void ShaderObject::setPrecisionHint(vm::String* hint)
{
    vm::VMCore* core = this->core();
    const bool fast = hint && hint == core->internConstantString("fast");
    if (!fast && !(hint && hint == core->internConstantString("full")))
        toplevel()->throwArgumentError(2004);
    fast_ = fast;
}

} // namespace api
