#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <memory>

namespace api {

class InputMediaStreamReader;
class PlatformMediaBuffer;

// The class object of InputMediaStream.
class InputMediaStreamClass : public vm::ClassClosure {
public:
    explicit InputMediaStreamClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A readable stream over a picked or captured item's encoded bytes, released to script in steps
// as the reader announces them. Reads throw IOError 2029 until the bytes exist.
class InputMediaStreamObject : public EventDispatcherObject {
public:
    InputMediaStreamObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~InputMediaStreamObject() override;

    // The platform hands the stream its item.
    void attachMediaBuffer(std::unique_ptr<PlatformMediaBuffer> buffer);

    // --- natives of InputMediaStream ---
    void open();
    void close();
    // The reader is going (the player reaps ended readers): the object no longer reaches it.
    void forgetReader(const InputMediaStreamReader* reader)
    {
        if (reader_ == reader)
            reader_ = nullptr;
    }
    uint32_t get_bytesAvailable();
    vm::String* get_endian();
    void set_endian(vm::String* type);
    uint32_t get_objectEncoding() { return objectEncoding_; }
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
    InputMediaStreamReader& openReader();
    void requireArgument(bool present, const char* name);

    InputMediaStreamReader* reader_ = nullptr;
    int32_t endian_ = 0;
    uint32_t objectEncoding_ = 3;
};

} // namespace api
