#pragma once

#include "vm/bytes/ByteArray.h"
#include "vm/objects/VMObject.h"

#include <cstdint>

namespace vm {

class String;

// The script object of ByteArray: the engine buffer embedded by value, with
// indexed access to single bytes.
class ByteArrayObject : public VMObject {
public:
    ByteArrayObject(VTable* vtable, VMObject* delegate, uint32_t objectEncoding);

    ByteArray& bytes() { return *bytes_; }
    static ByteArrayObject* fromAtom(Atom atom);

    uint64_t bytesUsed() override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool hasAtomProperty(Atom name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool hasUintProperty(uint32_t index) override;

    // --- the script natives ---
    void readBytes(VMObject* bytes, uint32_t offset, uint32_t length);
    void writeBytes(VMObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(int32_t value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    int32_t readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    void writeObject(Atom value);
    Atom readObject();
    uint32_t get_length();
    void set_length(uint32_t length);
    uint32_t get_bytesAvailable();
    uint32_t get_position();
    void set_position(uint32_t position);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* name);
    int32_t get_shareable();
    void set_shareable(int32_t shareable);
    void clear();
    void _compress(String* algorithm);
    void _uncompress(String* algorithm);
    String* _toString();
    int32_t atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue);
    int32_t atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength);

private:
    // The array of a ByteArray argument; TypeError 2007 naming "bytes" for null.
    ByteArray& requireBytes(VMObject* bytes);
    void requireString(String* value, const char* name);

    ByteArray* bytes_;
    ByteArray array_;
};

} // namespace vm
