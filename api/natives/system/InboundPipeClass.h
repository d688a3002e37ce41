#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include <cstdint>

namespace platform {
class DataInputBuffer;
}

namespace vm {
class ByteArray;
class String;
}

namespace api {

class NativeProcessObject;

// The class object of InboundPipe.
class InboundPipeClass : public vm::ClassClosure {
public:
    explicit InboundPipeClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A child's standard output or error as script reads it, from the buffer the process's reader
// fills. Bytes it holds stay readable after the child has ended; only then does a read fail. The
// pipe keeps its process alive: script may hold the pipe alone.
class InboundPipeObject : public vm::VMObject {
public:
    InboundPipeObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~InboundPipeObject() override;

    void attach(NativeProcessObject* process, bool isOutput);

    // --- natives ---
    uint32_t get_bytesAvailable();
    vm::String* get_endian();
    void set_endian(vm::String* type);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    bool readBoolean();
    int32_t readByte();
    void readBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length);
    double readDouble();
    double readFloat();
    int32_t readInt();
    vm::String* readMultiByte(uint32_t length, vm::String* charSet);
    vm::Atom readObject();
    int32_t readShort();
    uint32_t readUnsignedByte();
    uint32_t readUnsignedInt();
    uint32_t readUnsignedShort();
    vm::String* readUTF();
    vm::String* readUTFBytes(uint32_t length);

private:
    // IllegalOperationError 3212 when nothing is buffered and the child is not running.
    platform::DataInputBuffer& readable();
    platform::DataInputBuffer* buffer();

    NativeProcessObject* process_ = nullptr;
    bool isOutput_ = true;
};

} // namespace api
