#include "api/natives/system/InboundPipeClass.h"

#include "api/natives/system/NativeProcessObject.h"
#include "platform/ios/process/DataInputBuffer.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace api {

InboundPipeClass::InboundPipeClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* InboundPipeClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<InboundPipeClass>(classVTable);
}

vm::VMObject* InboundPipeClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<InboundPipeObject>(classObject);
}

InboundPipeObject::InboundPipeObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

InboundPipeObject::~InboundPipeObject()
{
    gc::RCObject::clearSlot(&process_);
}

void InboundPipeObject::attach(NativeProcessObject* process, bool isOutput)
{
    gc::GC::writeBarrierRC(collector(), this, &process_, process);
    isOutput_ = isOutput;
}

platform::DataInputBuffer* InboundPipeObject::buffer()
{
    if (!process_)
        return nullptr;
    return isOutput_ ? process_->standardOutputBuffer() : process_->standardErrorBuffer();
}

platform::DataInputBuffer& InboundPipeObject::readable()
{
    platform::DataInputBuffer* held = buffer();
    if (!held || (held->available() == 0 && !process_->get_running()))
        toplevel()->throwError(vm::kClassIllegalOperationError, NativeProcessObject::kNotRunning);
    return *held;
}

uint32_t InboundPipeObject::get_bytesAvailable()
{
    platform::DataInputBuffer* held = buffer();
    return held ? held->available() : 0;
}

// A pipe is made for its process; one without (made by script of the package) reads as a fresh stream.
vm::String* InboundPipeObject::get_endian()
{
    platform::DataInputBuffer* held = buffer();
    return held ? held->endianName() : core()->newConstantString("bigEndian");
}

void InboundPipeObject::set_endian(vm::String* type)
{
    if (platform::DataInputBuffer* held = buffer())
        held->setEndianName(type);
}

uint32_t InboundPipeObject::get_objectEncoding()
{
    platform::DataInputBuffer* held = buffer();
    return held ? held->objectEncoding : vm::DataIOBase::kAmf3;
}

void InboundPipeObject::set_objectEncoding(uint32_t version)
{
    if (platform::DataInputBuffer* held = buffer())
        held->setObjectEncoding(version);
}

bool InboundPipeObject::readBoolean()
{
    return readable().readBoolean();
}

int32_t InboundPipeObject::readByte()
{
    return readable().readByte();
}

void InboundPipeObject::readBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length)
{
    platform::DataInputBuffer& buffer = readable();
    vm::ByteArrayObject* array = bytes ? vm::ByteArrayObject::fromAtom(bytes->toAtom()) : nullptr;
    if (!array)
        toplevel()->throwTypeError(NativeProcessObject::kNullArgument, core()->newConstantString("bytes"));
    buffer.readBytes(array->bytes(), offset, length);
}

double InboundPipeObject::readDouble()
{
    return readable().readDouble();
}

double InboundPipeObject::readFloat()
{
    return readable().readFloat();
}

int32_t InboundPipeObject::readInt()
{
    return readable().readInt();
}

vm::String* InboundPipeObject::readMultiByte(uint32_t length, vm::String* charSet)
{
    platform::DataInputBuffer& buffer = readable();
    if (!charSet)
        toplevel()->throwTypeError(NativeProcessObject::kNullArgument, core()->newConstantString("charSet"));
    return buffer.readMultiByte(length, charSet);
}

vm::Atom InboundPipeObject::readObject()
{
    return readable().readObject();
}

int32_t InboundPipeObject::readShort()
{
    return readable().readShort();
}

uint32_t InboundPipeObject::readUnsignedByte()
{
    return readable().readUnsignedByte();
}

uint32_t InboundPipeObject::readUnsignedInt()
{
    return readable().readUnsignedInt();
}

uint32_t InboundPipeObject::readUnsignedShort()
{
    return readable().readUnsignedShort();
}

vm::String* InboundPipeObject::readUTF()
{
    return readable().readUTF();
}

vm::String* InboundPipeObject::readUTFBytes(uint32_t length)
{
    return readable().readUTFBytes(length);
}

} // namespace api
