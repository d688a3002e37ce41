#include "vm/bytes/DynamicPropertyOutputObject.h"

#include "vm/bytes/DynamicPropertyOutputClass.h"
#include "vm/bytes/DynamicPropertySink.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

DynamicPropertyOutputObject::DynamicPropertyOutputObject(VTable* vtable, VMObject* delegate, DynamicPropertySink* writer)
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

void DynamicPropertySink::writeWith(Toplevel* toplevel, VMObject* propertyWriter, VMObject* object, DynamicPropertySink* sink)
{
    DynamicPropertyOutputClass* outputClass = DynamicPropertyOutputClass::of(toplevel);
    if (!outputClass)
        toplevel->throwRangeError(2006);
    DynamicPropertyOutputObject* output = outputClass->newOutput(sink);
    // Unbound however the call ends, so that an output kept by the writer object never reaches this sink again.
    struct Unbind {
        DynamicPropertyOutputObject& output;
        ~Unbind() { output.unbind(); }
    } unbind {*output};
    String* name = toplevel->core()->internConstantString("writeDynamicProperties");
    Atom method = toplevel->getPublicProperty(propertyWriter->toAtom(), name);
    Atom argv[3] = {propertyWriter->toAtom(), object->toAtom(), output->toAtom()};
    toplevel->callValue(method, 2, argv);
}

} // namespace vm
