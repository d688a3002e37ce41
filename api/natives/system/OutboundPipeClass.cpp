#include "api/natives/system/OutboundPipeClass.h"

#include "api/natives/system/NativeProcessObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/DataOutput.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

#include <vector>

namespace api {

// The pipe's encoders write through this: while a value is collected into one write, into the
// collection; otherwise straight to the child's standard input.
class OutboundPipeWriter final : public vm::DataOutput {
public:
    OutboundPipeWriter(vm::Toplevel* toplevel, NativeProcessObject* process) : toplevel_(toplevel), process_(process) {}

    void write(const void* bytes, uint32_t count) override
    {
        if (collecting_) {
            const auto* first = static_cast<const uint8_t*>(bytes);
            collection_.insert(collection_.end(), first, first + count);
            return;
        }
        process_->writeToStdin(bytes, count);
    }
    vm::Toplevel* toplevel() const override { return toplevel_; }

    // The encoder may throw: the collection is dropped then and the exception goes on.
    template <class Encode> void collected(Encode encode)
    {
        struct Collecting {
            OutboundPipeWriter& writer;
            ~Collecting()
            {
                writer.collecting_ = false;
                writer.collection_.clear();
            }
        } guard {*this};
        collecting_ = true;
        encode();
        collecting_ = false;
        if (!collection_.empty())
            process_->writeToStdin(collection_.data(), uint32_t(collection_.size()));
    }

private:
    vm::Toplevel* toplevel_;
    NativeProcessObject* process_;
    bool collecting_ = false;
    std::vector<uint8_t> collection_;
};

OutboundPipeClass::OutboundPipeClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* OutboundPipeClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<OutboundPipeClass>(classVTable);
}

vm::VMObject* OutboundPipeClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<OutboundPipeObject>(classObject);
}

OutboundPipeObject::OutboundPipeObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

OutboundPipeObject::~OutboundPipeObject()
{
    writer_.reset();
    gc::RCObject::clearSlot(&process_);
}

void OutboundPipeObject::attach(NativeProcessObject* process)
{
    gc::GC::writeBarrierRC(collector(), this, &process_, process);
    if (!process)
        writer_.reset();
    else if (!writer_)
        writer_ = std::make_unique<OutboundPipeWriter>(toplevel(), process);
}

OutboundPipeWriter& OutboundPipeObject::writable()
{
    if (!writer_ || !process_->get_running())
        toplevel()->throwError(vm::kClassIllegalOperationError, NativeProcessObject::kNotRunning);
    return *writer_;
}

void OutboundPipeObject::requireText(vm::String* value, const char* name)
{
    if (!value)
        toplevel()->throwTypeError(NativeProcessObject::kNullArgument, core()->newConstantString(name));
}

// A pipe is made for its process; one without (made by script of the package) reads as a fresh stream.
vm::String* OutboundPipeObject::get_endian()
{
    return core()->newConstantString(writer_ && writer_->endian == vm::DataIOBase::kLittleEndian ? "littleEndian" : "bigEndian");
}

void OutboundPipeObject::set_endian(vm::String* type)
{
    if (writer_)
        writer_->setEndianName(type);
}

uint32_t OutboundPipeObject::get_objectEncoding()
{
    return writer_ ? writer_->objectEncoding : vm::DataIOBase::kAmf3;
}

void OutboundPipeObject::set_objectEncoding(uint32_t version)
{
    if (writer_)
        writer_->setObjectEncoding(version);
}

void OutboundPipeObject::writeBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length)
{
    OutboundPipeWriter& writer = writable();
    vm::ByteArrayObject* array = bytes ? vm::ByteArrayObject::fromAtom(bytes->toAtom()) : nullptr;
    if (!array)
        toplevel()->throwTypeError(NativeProcessObject::kNullArgument, core()->newConstantString("bytes"));
    writer.writeBytes(array->bytes(), offset, length);
}

void OutboundPipeObject::writeBoolean(bool value)
{
    writable().writeBoolean(value);
}

void OutboundPipeObject::writeByte(int32_t value)
{
    writable().writeByte(value);
}

void OutboundPipeObject::writeShort(int32_t value)
{
    writable().writeShort(value);
}

void OutboundPipeObject::writeInt(int32_t value)
{
    writable().writeInt(value);
}

void OutboundPipeObject::writeUnsignedInt(uint32_t value)
{
    writable().writeUnsignedInt(value);
}

void OutboundPipeObject::writeFloat(double value)
{
    writable().writeFloat(value);
}

void OutboundPipeObject::writeDouble(double value)
{
    writable().writeDouble(value);
}

void OutboundPipeObject::writeMultiByte(vm::String* value, vm::String* charSet)
{
    OutboundPipeWriter& writer = writable();
    requireText(value, "value");
    requireText(charSet, "charSet");
    writer.collected([&] { writer.writeMultiByte(value, charSet); });
}

void OutboundPipeObject::writeUTF(vm::String* value)
{
    OutboundPipeWriter& writer = writable();
    requireText(value, "value");
    writer.collected([&] { writer.writeUTF(value); });
}

void OutboundPipeObject::writeUTFBytes(vm::String* value)
{
    OutboundPipeWriter& writer = writable();
    requireText(value, "value");
    writer.writeUTFBytes(value);
}

void OutboundPipeObject::writeObject(vm::Atom object)
{
    OutboundPipeWriter& writer = writable();
    writer.collected([&] { writer.writeObject(object); });
}

} // namespace api
