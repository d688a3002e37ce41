#include "vm/bytes/ObjectInputObject.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/ObjectInput.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

ObjectInputObject::ObjectInputObject(VTable* vtable, VMObject* delegate, std::shared_ptr<ObjectInput> input)
    : VMObject(vtable, delegate), input_(std::move(input))
{
}

void ObjectInputObject::readBytes(VMObject* bytes, uint32_t offset, uint32_t length)
{
    ByteArrayObject* target = bytes ? ByteArrayObject::fromAtom(bytes->toAtom()) : nullptr;
    if (!target)
        toplevel()->throwTypeError(2007, core()->newConstantString("bytes"));
    input_->readBytes(target->bytes(), offset, length);
}

int32_t ObjectInputObject::readBoolean()
{
    return input_->readBoolean() ? 1 : 0;
}

int32_t ObjectInputObject::readByte()
{
    return input_->readByte();
}

uint32_t ObjectInputObject::readUnsignedByte()
{
    return input_->readUnsignedByte();
}

int32_t ObjectInputObject::readShort()
{
    return input_->readShort();
}

uint32_t ObjectInputObject::readUnsignedShort()
{
    return input_->readUnsignedShort();
}

int32_t ObjectInputObject::readInt()
{
    return input_->readInt();
}

uint32_t ObjectInputObject::readUnsignedInt()
{
    return input_->readUnsignedInt();
}

double ObjectInputObject::readFloat()
{
    return input_->readFloat();
}

double ObjectInputObject::readDouble()
{
    return input_->readDouble();
}

String* ObjectInputObject::readMultiByte(uint32_t length, String* charSet)
{
    if (!charSet)
        toplevel()->throwTypeError(2007, core()->newConstantString("charSet"));
    return input_->readMultiByte(length, charSet);
}

String* ObjectInputObject::readUTF()
{
    return input_->readUTF();
}

String* ObjectInputObject::readUTFBytes(uint32_t length)
{
    return input_->readUTFBytes(length);
}

uint32_t ObjectInputObject::get_bytesAvailable()
{
    return input_->bytesAvailable();
}

Atom ObjectInputObject::readObject()
{
    return input_->readObject();
}

uint32_t ObjectInputObject::get_objectEncoding()
{
    return input_->objectEncoding;
}

void ObjectInputObject::set_objectEncoding(uint32_t encoding)
{
    input_->setObjectEncoding(encoding);
}

String* ObjectInputObject::get_endian()
{
    return input_->endianName();
}

void ObjectInputObject::set_endian(String* name)
{
    input_->setEndianName(name);
}

} // namespace vm
