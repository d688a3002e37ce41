#pragma once

#include "vm/bytes/Amf3Externalizer.h"

#include <cstdint>

namespace vm {

class Toplevel;

// The encoders' own externalizer: classes that implement IExternalizable,
// whose public writeExternal and readExternal methods are called with an
// ObjectOutput or ObjectInput script object over the running stream.
class ScriptExternalizer : public Amf3Externalizer {
public:
    static constexpr int32_t kExternalizableClassId = 46;

    explicit ScriptExternalizer(Toplevel* toplevel) : toplevel_(toplevel) {}

    bool isExternalizable(Traits* instanceTraits) override;
    void writeExternal(VMObject* object, const std::shared_ptr<ObjectOutput>& output) override;
    void readExternal(VMObject* object, const std::shared_ptr<ObjectInput>& input) override;

private:
    Traits* externalizableTraits();
    void callMethod(VMObject* object, const char* name, VMObject* stream);

    Toplevel* toplevel_;
};

} // namespace vm
