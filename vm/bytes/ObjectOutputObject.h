#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace vm {

class ObjectOutput;

// The script object handed to writeExternal: its methods forward to the
// output of the running writer. Once the writer unbinds that output, every
// write does nothing.
class ObjectOutputObject : public VMObject {
public:
    ObjectOutputObject(VTable* vtable, VMObject* delegate, std::shared_ptr<ObjectOutput> output);

    ObjectOutput& output() { return *output_; }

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
    void writeObject(Atom value);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* name);

private:
    std::shared_ptr<ObjectOutput> output_;
};

} // namespace vm
