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

ByteArray& ByteArrayObject::requireBytes(VMObject* bytes)
{
    ByteArrayObject* array = bytes ? fromAtom(bytes->toAtom()) : nullptr;
    if (!array)
        toplevel()->throwTypeError(2007, core()->newConstantString("bytes"));
    return array->bytes();
}

void ByteArrayObject::requireString(String* value, const char* name)
{
    if (!value)
        toplevel()->throwTypeError(2007, core()->newConstantString(name));
}

void ByteArrayObject::readBytes(VMObject* bytes, uint32_t offset, uint32_t length)
{
    array_.readBytes(requireBytes(bytes), offset, length);
}

void ByteArrayObject::writeBytes(VMObject* bytes, uint32_t offset, uint32_t length)
{
    array_.writeBytes(requireBytes(bytes), offset, length);
}

void ByteArrayObject::writeBoolean(int32_t value)
{
    array_.writeBoolean(value != 0);
}

void ByteArrayObject::writeByte(int32_t value)
{
    array_.writeByte(value);
}

void ByteArrayObject::writeShort(int32_t value)
{
    array_.writeShort(value);
}

void ByteArrayObject::writeInt(int32_t value)
{
    array_.writeInt(value);
}

void ByteArrayObject::writeUnsignedInt(uint32_t value)
{
    array_.writeUnsignedInt(value);
}

void ByteArrayObject::writeFloat(double value)
{
    array_.writeFloat(value);
}

void ByteArrayObject::writeDouble(double value)
{
    array_.writeDouble(value);
}

void ByteArrayObject::writeMultiByte(String* value, String* charSet)
{
    requireString(value, "value");
    requireString(charSet, "charSet");
    array_.writeMultiByte(value, charSet);
}

void ByteArrayObject::writeUTF(String* value)
{
    requireString(value, "value");
    array_.writeUTF(value);
}

void ByteArrayObject::writeUTFBytes(String* value)
{
    requireString(value, "value");
    array_.writeUTFBytes(value);
}

int32_t ByteArrayObject::readBoolean()
{
    return array_.readBoolean() ? 1 : 0;
}

int32_t ByteArrayObject::readByte()
{
    return array_.readByte();
}

uint32_t ByteArrayObject::readUnsignedByte()
{
    return array_.readUnsignedByte();
}

int32_t ByteArrayObject::readShort()
{
    return array_.readShort();
}

uint32_t ByteArrayObject::readUnsignedShort()
{
    return array_.readUnsignedShort();
}

int32_t ByteArrayObject::readInt()
{
    return array_.readInt();
}

uint32_t ByteArrayObject::readUnsignedInt()
{
    return array_.readUnsignedInt();
}

double ByteArrayObject::readFloat()
{
    return array_.readFloat();
}

double ByteArrayObject::readDouble()
{
    return array_.readDouble();
}

String* ByteArrayObject::readMultiByte(uint32_t length, String* charSet)
{
    requireString(charSet, "charSet");
    return array_.readMultiByte(length, charSet);
}

String* ByteArrayObject::readUTF()
{
    return array_.readUTF();
}

String* ByteArrayObject::readUTFBytes(uint32_t length)
{
    return array_.readUTFBytes(length);
}

void ByteArrayObject::writeObject(Atom value)
{
    array_.writeObject(value);
}

Atom ByteArrayObject::readObject()
{
    return array_.readObject();
}

uint32_t ByteArrayObject::get_length()
{
    return array_.length();
}

void ByteArrayObject::set_length(uint32_t length)
{
    array_.setLengthFromScript(length);
}

uint32_t ByteArrayObject::get_bytesAvailable()
{
    return array_.bytesAvailable();
}

uint32_t ByteArrayObject::get_position()
{
    return array_.position();
}

void ByteArrayObject::set_position(uint32_t position)
{
    array_.setPosition(position);
}

uint32_t ByteArrayObject::get_objectEncoding()
{
    return array_.objectEncoding;
}

void ByteArrayObject::set_objectEncoding(uint32_t encoding)
{
    array_.setObjectEncoding(encoding);
}

String* ByteArrayObject::get_endian()
{
    return array_.endianName();
}

void ByteArrayObject::set_endian(String* name)
{
    array_.setEndianName(name);
}

int32_t ByteArrayObject::get_shareable()
{
    return array_.isShareable() ? 1 : 0;
}

void ByteArrayObject::set_shareable(int32_t shareable)
{
    if (shareable)
        array_.makeShareable();
}

void ByteArrayObject::clear()
{
    array_.clear();
}

void ByteArrayObject::_compress(String* algorithm)
{
    array_.compress(array_.algorithmNamed(algorithm));
}

void ByteArrayObject::_uncompress(String* algorithm)
{
    array_.uncompress(array_.algorithmNamed(algorithm));
}

String* ByteArrayObject::_toString()
{
    return array_.toString();
}

int32_t ByteArrayObject::atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue)
{
    return int32_t(array_.atomicCompareAndSwapIntAt(uint32_t(byteIndex), expectedValue, newValue));
}

int32_t ByteArrayObject::atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength)
{
    return int32_t(array_.atomicCompareAndSwapLength(uint32_t(expectedLength), uint32_t(newLength)));
}

} // namespace vm
