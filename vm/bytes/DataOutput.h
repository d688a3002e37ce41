#pragma once

#include "vm/bytes/DataIOBase.h"
#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class ByteArray;
class String;

// The writing half of a byte stream: a concrete stream supplies the raw
// write; the typed and string writes are built on it once for every stream.
class DataOutput : public virtual DataIOBase {
public:
    virtual void write(const void* bytes, uint32_t count) = 0;

    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);

    void writeUTFBytes(String* value);
    // RangeError 2006 and nothing written when the text exceeds 65535 bytes.
    void writeUTF(String* value);
    // The toplevel converts to the character set (the VM's own writes nothing).
    void writeMultiByte(String* value, String* charSet);
    // A length of 0 writes the rest of the source from the offset.
    void writeBytes(ByteArray& source, uint32_t offset, uint32_t length);
    // Encoded by the toplevel in the stream's object encoding, with its class aliases.
    void writeObject(Atom value);

protected:
    void writeOrdered(const void* value, uint32_t width);
};

} // namespace vm
