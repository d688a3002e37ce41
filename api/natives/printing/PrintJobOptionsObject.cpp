#include "api/natives/printing/PrintJobOptionsObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace api {

PrintJobOptionsObject::PrintJobOptionsObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

PrintJobOptionsObject::~PrintJobOptionsObject()
{
    gc::RCObject::clearSlot(&printMethod_);
}

void PrintJobOptionsObject::set_printMethod(vm::String* method)
{
    gc::GC::writeBarrierRC(collector(), this, &printMethod_, method);
    if (method && (method->equalsLatin1("auto") || method->equalsLatin1("bitmap") || method->equalsLatin1("vector")))
        return;
    toplevel()->throwArgumentError(2008, core()->internStringLatin1("printMethod"));
}

} // namespace api
