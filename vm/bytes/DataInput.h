#pragma once

#include "vm/bytes/DataIOBase.h"
#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class ByteArray;
class String;

// The reading half of a byte stream: a concrete stream supplies the count of
// readable bytes and the raw read; the typed and string reads are built on
// them once for every stream. A failed read consumes nothing.
class DataInput : public virtual DataIOBase {
public:
    virtual uint32_t bytesAvailable() = 0;
    // Raises EOFError 2030 when fewer than count bytes are available.
    virtual void read(void* bytes, uint32_t count) = 0;

    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();

    String* readUTFBytes(uint32_t length);
    String* readUTF();
    // Checks the count, then the toplevel converts from the character set
    // (the VM's own reads nothing and answers the empty string).
    String* readMultiByte(uint32_t length, String* charSet);
    // A length of 0 reads everything available; the target grows to fit.
    void readBytes(ByteArray& target, uint32_t offset, uint32_t length);
    // One value in the stream's object encoding, decoded by the toplevel with its class aliases.
    Atom readObject();

protected:
    void readOrdered(void* value, uint32_t width);
};

} // namespace vm
