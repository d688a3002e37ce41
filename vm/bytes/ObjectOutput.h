#pragma once

#include "vm/bytes/DataOutput.h"
#include "vm/core/Atom.h"

namespace vm {

class Amf3Writer;

// The output handed to writeExternal: its bytes and values go through the
// running writer, so references of the enclosing call stay valid. The writer
// unbinds it when the call returns; an output kept past that writes nothing.
class ObjectOutput : public DataOutput {
public:
    ObjectOutput(Toplevel* toplevel, Amf3Writer* writer);

    Toplevel* toplevel() const override { return toplevel_; }
    void write(const void* bytes, uint32_t count) override;
    // AMF3 in the writer's context whatever objectEncoding says.
    void writeObject(Atom value);

    bool bound() const { return writer_ != nullptr; }
    // Hands the byte order and encoding set through this stream back to the
    // encoder, which goes on with them for the rest of its call.
    void unbind();

private:
    void pushSettings();
    void pullSettings();

    Toplevel* toplevel_;
    Amf3Writer* writer_;
};

} // namespace vm
