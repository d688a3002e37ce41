#pragma once

#include "vm/core/Atom.h"

namespace vm {

class String;
class Toplevel;
class VMObject;

// An encoder that takes the names and values a script dynamic property writer chooses.
class DynamicPropertySink {
public:
    virtual void writeDynamicProperty(String* name, Atom value) = 0;

    // Lets the propertyWriter's writeDynamicProperties pick the object's dynamic members for the
    // sink through a DynamicPropertyOutput, which is unbound however the call ends.
    static void writeWith(Toplevel* toplevel, VMObject* propertyWriter, VMObject* object, DynamicPropertySink* sink);

protected:
    ~DynamicPropertySink() = default;
};

} // namespace vm
