#pragma once

#include "vm/objects/VMObject.h"

namespace vm {

class DynamicPropertySink;

// The script object handed to a dynamic property writer: each property it
// is given goes into the running writer as a name and a value. The writer
// unbinds it when the call returns; a kept one writes nothing.
class DynamicPropertyOutputObject : public VMObject {
public:
    DynamicPropertyOutputObject(VTable* vtable, VMObject* delegate, DynamicPropertySink* writer);

    bool bound() const { return writer_ != nullptr; }
    void unbind() { writer_ = nullptr; }

    void writeDynamicProperty(String* name, Atom value);

private:
    DynamicPropertySink* writer_;
};

} // namespace vm
