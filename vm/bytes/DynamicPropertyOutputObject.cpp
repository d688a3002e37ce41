#include "vm/bytes/DynamicPropertyOutputObject.h"

#include "vm/bytes/Amf3Writer.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

DynamicPropertyOutputObject::DynamicPropertyOutputObject(VTable* vtable, VMObject* delegate, Amf3Writer* writer)
    : VMObject(vtable, delegate), writer_(writer)
{
}

void DynamicPropertyOutputObject::writeDynamicProperty(String* name, Atom value)
{
    if (!name)
        toplevel()->throwTypeError(2007, core()->newConstantString("name"));
    if (writer_)
        writer_->writeDynamicProperty(name, value);
}

} // namespace vm
