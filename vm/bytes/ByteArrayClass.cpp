#include "vm/bytes/ByteArrayClass.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/VMCore.h"
#include "vm/types/VTable.h"

namespace vm {

ByteArrayClass::ByteArrayClass(VTable* classVTable) : ClassClosure(classVTable) {}

ClassClosure* ByteArrayClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ByteArrayClass), classVTable->traits());
    return ::new (memory) ByteArrayClass(classVTable);
}

ByteArrayObject* ByteArrayClass::newByteArray()
{
    VTable* vtable = instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(ByteArrayObject), vtable->traits());
    return ::new (memory) ByteArrayObject(vtable, prototype(), defaultObjectEncoding);
}

Atom ByteArrayClass::construct(int32_t, Atom*)
{
    return newByteArray()->toAtom();
}

} // namespace vm
