#include "vm/bytes/ObjectOutputObject.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/ObjectOutput.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

namespace {

void requireArgument(VMObject* self, const void* argument, const char* name)
{
    if (!argument)
        self->toplevel()->throwTypeError(2007, self->core()->newConstantString(name));
}

} // namespace

ObjectOutputObject::ObjectOutputObject(VTable* vtable, VMObject* delegate, std::shared_ptr<ObjectOutput> output)
    : VMObject(vtable, delegate), output_(std::move(output))
{
}

void ObjectOutputObject::writeBytes(VMObject* bytes, uint32_t offset, uint32_t length)
{
    ByteArrayObject* source = bytes ? ByteArrayObject::fromAtom(bytes->toAtom()) : nullptr;
    requireArgument(this, source, "bytes");
    output_->writeBytes(source->bytes(), offset, length);
}

void ObjectOutputObject::writeBoolean(int32_t value)
{
    output_->writeBoolean(value != 0);
}

void ObjectOutputObject::writeByte(int32_t value)
{
    output_->writeByte(value);
}

void ObjectOutputObject::writeShort(int32_t value)
{
    output_->writeShort(value);
}

void ObjectOutputObject::writeInt(int32_t value)
{
    output_->writeInt(value);
}

void ObjectOutputObject::writeUnsignedInt(uint32_t value)
{
    output_->writeUnsignedInt(value);
}

void ObjectOutputObject::writeFloat(double value)
{
    output_->writeFloat(value);
}

void ObjectOutputObject::writeDouble(double value)
{
    output_->writeDouble(value);
}

void ObjectOutputObject::writeMultiByte(String* value, String* charSet)
{
    requireArgument(this, value, "value");
    requireArgument(this, charSet, "charSet");
    output_->writeMultiByte(value, charSet);
}

void ObjectOutputObject::writeUTF(String* value)
{
    requireArgument(this, value, "value");
    output_->writeUTF(value);
}

void ObjectOutputObject::writeUTFBytes(String* value)
{
    requireArgument(this, value, "value");
    output_->writeUTFBytes(value);
}

void ObjectOutputObject::writeObject(Atom value)
{
    output_->writeObject(value);
}

uint32_t ObjectOutputObject::get_objectEncoding()
{
    return output_->objectEncoding;
}

void ObjectOutputObject::set_objectEncoding(uint32_t encoding)
{
    output_->setObjectEncoding(encoding);
}

String* ObjectOutputObject::get_endian()
{
    return output_->endianName();
}

void ObjectOutputObject::set_endian(String* name)
{
    output_->setEndianName(name);
}

} // namespace vm
