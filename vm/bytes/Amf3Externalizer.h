#pragma once

#include <memory>

namespace vm {

class ObjectInput;
class ObjectOutput;
class Traits;
class VMObject;

// Which classes carry their own encoding, and the calls of their
// writeExternal and readExternal. The stream is shared so that one kept by
// the object outlives the call safely: the encoder unbinds it on return.
class Amf3Externalizer {
public:
    virtual ~Amf3Externalizer() = default;
    virtual bool isExternalizable(Traits* instanceTraits) = 0;
    virtual void writeExternal(VMObject* object, const std::shared_ptr<ObjectOutput>& output) = 0;
    virtual void readExternal(VMObject* object, const std::shared_ptr<ObjectInput>& input) = 0;
};

} // namespace vm
