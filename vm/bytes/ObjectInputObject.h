#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace vm {

class ObjectInput;

// The script object handed to readExternal: its methods forward to the input
// of the running reader. Once the reader unbinds that input, it is empty.
class ObjectInputObject : public VMObject {
public:
    ObjectInputObject(VTable* vtable, VMObject* delegate, std::shared_ptr<ObjectInput> input);

    ObjectInput& input() { return *input_; }

    void readBytes(VMObject* bytes, uint32_t offset, uint32_t length);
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
    uint32_t get_bytesAvailable();
    Atom readObject();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* name);

private:
    std::shared_ptr<ObjectInput> input_;
};

} // namespace vm
