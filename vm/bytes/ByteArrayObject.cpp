#include "vm/bytes/ByteArrayObject.h"

#include "vm/bytes/ByteArrayClass.h"
#include "vm/core/VMCore.h"
#include "vm/core/String.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

namespace vm {

namespace {

// An integer, or a string or name that reads as an array index.
bool isIndexName(Atom name, uint32_t& index)
{
    if (atomIsInteger(name)) {
        int64_t value = atomIntegerValue(name);
        if (value < 0 || value > int64_t(0xFFFFFFFFu))
            return false;
        index = uint32_t(value);
        return true;
    }
    if (atomKind(name) == kStringTag && !atomIsNull(name))
        return static_cast<String*>(atomPointer(name))->getArrayIndex(index);
    return false;
}

} // namespace

ByteArrayObject::ByteArrayObject(VTable* vtable, VMObject* delegate, uint32_t objectEncoding)
    : VMObject(vtable, delegate), bytes_(&array_), array_(vtable->toplevel())
{
    array_.objectEncoding = objectEncoding;
}

ByteArrayObject* ByteArrayObject::fromAtom(Atom atom)
{
    if (atomKind(atom) != kObjectTag || atomIsNull(atom))
        return nullptr;
    auto* object = static_cast<VMObject*>(atomPointer(atom));
    ClassClosure* byteArrayClass = object->toplevel()->classIfCreated(ByteArrayClass::kClassId);
    Traits* traits = object->traits();
    if (!byteArrayClass || !traits || !traits->isSubtypeOf(byteArrayClass->instanceVTable()->traits()))
        return nullptr;
    return static_cast<ByteArrayObject*>(object);
}

uint64_t ByteArrayObject::bytesUsed()
{
    return VMObject::bytesUsed() + array_.ownedCapacity();
}

Atom ByteArrayObject::getAtomProperty(Atom name)
{
    uint32_t index;
    if (isIndexName(name, index))
        return getUintProperty(index);
    return VMObject::getAtomProperty(name);
}

void ByteArrayObject::setAtomProperty(Atom name, Atom value)
{
    uint32_t index;
    if (isIndexName(name, index))
        setUintProperty(index, value);
    else
        VMObject::setAtomProperty(name, value);
}

bool ByteArrayObject::hasAtomProperty(Atom name)
{
    uint32_t index;
    if (isIndexName(name, index))
        return hasUintProperty(index);
    return VMObject::hasAtomProperty(name);
}

Atom ByteArrayObject::getUintProperty(uint32_t index)
{
    if (index >= array_.length())
        return kUndefinedAtom;
    return core()->intToAtom(array_.data()[index]);
}

void ByteArrayObject::setUintProperty(uint32_t index, Atom value)
{
    if (index == 0xFFFFFFFFu)
        array_.throwMemoryError();
    auto byte = uint8_t(core()->atomToInt32(value));
    if (index >= array_.length())
        array_.setLength(index + 1);
    array_.writableData()[index] = byte;
}

bool ByteArrayObject::hasUintProperty(uint32_t index)
{
    return index < array_.length();
}

} // namespace vm
