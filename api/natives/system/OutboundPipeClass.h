#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace vm {
class DataOutput;
class String;
}

namespace api {

class NativeProcessObject;
class OutboundPipeWriter;

// The class object of OutboundPipe.
class OutboundPipeClass : public vm::ClassClosure {
public:
    explicit OutboundPipeClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A child's standard input as script writes it. Each value goes to the child as one write; a
// value whose encoder writes in pieces (writeUTF, writeObject) is collected first, so the child
// never sees half of it.
class OutboundPipeObject : public vm::VMObject {
public:
    OutboundPipeObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~OutboundPipeObject() override;

    // With a process the pipe gets its writer (kept while attached); null lets both go.
    void attach(NativeProcessObject* process);

    // --- natives ---
    vm::String* get_endian();
    void set_endian(vm::String* type);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    void writeBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(vm::String* value, vm::String* charSet);
    void writeUTF(vm::String* value);
    void writeUTFBytes(vm::String* value);
    void writeObject(vm::Atom object);

private:
    // IllegalOperationError 3212 unless the child is running.
    OutboundPipeWriter& writable();
    void requireText(vm::String* value, const char* name);

    NativeProcessObject* process_ = nullptr;
    std::unique_ptr<OutboundPipeWriter> writer_;
};

} // namespace api
