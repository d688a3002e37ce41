#pragma once

#include "vm/bytes/DataInput.h"
#include "vm/core/Atom.h"

namespace vm {

class Amf3Reader;

// The input handed to readExternal: its bytes and values come from the
// running reader, so references of the enclosing call stay valid. The reader
// unbinds it when the call returns; an input kept past that is empty.
class ObjectInput : public DataInput {
public:
    ObjectInput(Toplevel* toplevel, Amf3Reader* reader);

    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t bytesAvailable() override;
    // EOFError 2030 once unbound, as for an empty input.
    void read(void* bytes, uint32_t count) override;
    // AMF3 in the reader's context whatever objectEncoding says.
    Atom readObject();

    bool bound() const { return reader_ != nullptr; }
    // Hands the byte order and encoding set through this stream back to the
    // encoder, which goes on with them for the rest of its call.
    void unbind();

private:
    void pushSettings();
    void pullSettings();

    Toplevel* toplevel_;
    Amf3Reader* reader_;
};

} // namespace vm
