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
    const bool fast = hint && hint->equalsLatin1("fast");
    if (!fast && !(hint && hint->equalsLatin1("full")))
        toplevel()->throwArgumentError(2004);
    fast_ = fast;
}

} // namespace api
