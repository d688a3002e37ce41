#include "api/natives/media/InputMediaStreamClass.h"

#include "api/natives/media/InputMediaStreamReader.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace api {
namespace {

constexpr int32_t kStreamNotOpen = 2029;

} // namespace

InputMediaStreamClass::InputMediaStreamClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* InputMediaStreamClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<InputMediaStreamClass>(classVTable);
}

vm::VMObject* InputMediaStreamClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<InputMediaStreamObject>(classObject);
}

InputMediaStreamObject::InputMediaStreamObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

// The reader is freed by the player's reaper once its target is closed; a reader reaped first
// has already cut this link.
InputMediaStreamObject::~InputMediaStreamObject()
{
    if (InputMediaStreamReader* reader = reader_) {
        reader_ = nullptr;
        reader->release();
    }
}

void InputMediaStreamObject::attachMediaBuffer(std::unique_ptr<PlatformMediaBuffer> buffer)
{
    if (reader_)
        reader_->release();
    reader_ = new InputMediaStreamReader(*this, playerCore()->player(), std::move(buffer));
}

void InputMediaStreamObject::open()
{
    if (!reader_)
        return;
    reader_->endian = endian_;
    reader_->objectEncoding = objectEncoding_;
    reader_->open();
}

void InputMediaStreamObject::close()
{
    if (reader_)
        reader_->close();
}

InputMediaStreamReader& InputMediaStreamObject::openReader()
{
    if (!reader_ || !reader_->isLoaded())
        toplevel()->throwError(vm::kClassIOError, kStreamNotOpen);
    return *reader_;
}

void InputMediaStreamObject::requireArgument(bool present, const char* name)
{
    if (!present)
        toplevel()->throwTypeError(2007, core()->newConstantString(name));
}

uint32_t InputMediaStreamObject::get_bytesAvailable()
{
    return openReader().bytesAvailable();
}

vm::String* InputMediaStreamObject::get_endian()
{
    return core()->newConstantString(endian_ == 0 ? "bigEndian" : "littleEndian");
}

void InputMediaStreamObject::set_endian(vm::String* type)
{
    requireArgument(type != nullptr, "endian");
    if (type->equalsLatin1("bigEndian"))
        endian_ = vm::DataIOBase::kBigEndian;
    else if (type->equalsLatin1("littleEndian"))
        endian_ = vm::DataIOBase::kLittleEndian;
    else
        toplevel()->throwArgumentError(2008, core()->newConstantString("type"));
    if (reader_)
        reader_->endian = endian_;
}

void InputMediaStreamObject::set_objectEncoding(uint32_t version)
{
    if (version != vm::DataIOBase::kAmf0 && version != vm::DataIOBase::kAmf3)
        toplevel()->throwArgumentError(2008, core()->newConstantString("objectEncoding"));
    objectEncoding_ = version;
    if (reader_)
        reader_->objectEncoding = version;
}

bool InputMediaStreamObject::readBoolean()
{
    return openReader().readBoolean();
}

int32_t InputMediaStreamObject::readByte()
{
    return int32_t(int8_t(openReader().readUnsignedByte()));
}

void InputMediaStreamObject::readBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length)
{
    InputMediaStreamReader& reader = openReader();
    vm::ByteArrayObject* array = bytes ? vm::ByteArrayObject::fromAtom(bytes->toAtom()) : nullptr;
    requireArgument(array != nullptr, "bytes");
    reader.readBytes(array->bytes(), offset, length);
}

double InputMediaStreamObject::readDouble()
{
    return openReader().readDouble();
}

double InputMediaStreamObject::readFloat()
{
    return openReader().readFloat();
}

int32_t InputMediaStreamObject::readInt()
{
    return int32_t(openReader().readUnsignedInt());
}

vm::String* InputMediaStreamObject::readMultiByte(uint32_t length, vm::String* charSet)
{
    InputMediaStreamReader& reader = openReader();
    requireArgument(charSet != nullptr, "charSet");
    return reader.readMultiByte(length, charSet);
}

vm::Atom InputMediaStreamObject::readObject()
{
    return openReader().readObject();
}

int32_t InputMediaStreamObject::readShort()
{
    return int32_t(int16_t(openReader().readUnsignedShort()));
}

uint32_t InputMediaStreamObject::readUnsignedByte()
{
    return openReader().readUnsignedByte();
}

uint32_t InputMediaStreamObject::readUnsignedInt()
{
    return openReader().readUnsignedInt();
}

uint32_t InputMediaStreamObject::readUnsignedShort()
{
    return openReader().readUnsignedShort();
}

vm::String* InputMediaStreamObject::readUTF()
{
    return openReader().readUTF();
}

vm::String* InputMediaStreamObject::readUTFBytes(uint32_t length)
{
    return openReader().readUTFBytes(length);
}

} // namespace api
