#include "vm/bytes/ByteArrayClass.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace vm {

namespace {

ByteArrayObject* newArrayOf(ClassClosure* classObject, uint32_t objectEncoding)
{
    return vm::allocateInstance<ByteArrayObject>(classObject, objectEncoding);
}

} // namespace

ByteArrayClass::ByteArrayClass(VTable* classVTable) : ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

ClassClosure* ByteArrayClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<ByteArrayClass>(classVTable);
}

VMObject* ByteArrayClass::createInstance(ClassClosure* classObject)
{
    // Instances of script subclasses, whose class objects are generic, take the default of ByteArray itself.
    Toplevel* toplevel = classObject->toplevel();
    auto* byteArrayClass = static_cast<ByteArrayClass*>(toplevel->classIfCreated(kClassId));
    ByteArrayObject* array = newArrayOf(classObject, byteArrayClass ? byteArrayClass->defaultObjectEncoding : 3);
    // A class linked to embedded binary data starts over those bytes.
    toplevel->attachEmbeddedBytes(array);
    return array;
}

ByteArrayObject* ByteArrayClass::newByteArray()
{
    return newArrayOf(this, defaultObjectEncoding);
}

} // namespace vm
