#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>

namespace vm {
class ByteArray;
}

namespace api {

class FileStreamBase;

// The native half of a script FileStream: the state that open copies into a stream (byte order,
// object encoding, read-ahead), the attached stream, and the natives that check their arguments
// and the stream's state before handing the work to it. Closing keeps the stream attached but
// marked closed, so that every later read, write and move raises IOError 2029 until a new open.
class FileStreamObject : public EventDispatcherObject {
public:
    enum class Listener { ioError, progress, complete, close };

    FileStreamObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~FileStreamObject() override;

    // --- natives of FileStream ---
    void open(vm::VMObject* file, vm::String* fileMode);
    void openAsync(vm::VMObject* file, vm::String* fileMode);
    void truncate();
    double get_position();
    void set_position(double value);
    void close();
    double get_readAhead();
    void set_readAhead(double value);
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
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length);
    void writeDouble(double value);
    void writeFloat(double value);
    void writeInt(int32_t value);
    void writeMultiByte(vm::String* value, vm::String* charSet);
    void writeObject(vm::Atom object);
    void writeShort(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeUTF(vm::String* value);
    void writeUTFBytes(vm::String* value);

    // --- the stream's side ---
    bool listensFor(Listener kind) const { return listening_[int(kind)]; }
    // The stream let go of this object.
    void streamDetached(FileStreamBase* stream);
    FileStreamBase* stream() const { return stream_; }

protected:
    void listenerAdded(vm::String* type) override { listenersChanged(type); }
    void listenerRemoved(vm::String* type) override { listenersChanged(type); }

private:
    // The open mode bits of a fileMode text; ArgumentError 2004 for an unknown one.
    uint32_t modeOf(vm::String* fileMode);
    // Checks the file and the mode, and lets go of an attached stream; answers the mode bits.
    uint32_t resolveMode(vm::VMObject* file, vm::String* fileMode);
    void attach(FileStreamBase* stream);
    void releaseStream();
    FileStreamBase& openStream();
    FileStreamBase& readable();
    FileStreamBase& writable();
    // A position or read-ahead value: ArgumentError 2006 for a negative value or NaN; Infinity
    // and anything from 2^64 up are unbounded.
    uint64_t streamOffset(double value);
    [[noreturn]] void throwNoStream();
    vm::ByteArray& bytesOf(vm::VMObject* bytes);
    void requireText(vm::String* value, const char* name);
    void listenersChanged(vm::String* type);

    FileStreamBase* stream_ = nullptr;
    int32_t endian_ = 0;
    uint32_t objectEncoding_ = 3;
    uint64_t readAhead_ = UINT64_MAX;
    bool listening_[4] = {};
};

} // namespace api
