#pragma once

#include "vm/bytes/ByteArray.h"
#include "vm/objects/VMObject.h"

#include <cstdint>

namespace vm {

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

private:
    ByteArray* bytes_;
    bool pendingSample_ = false;
    ByteArray array_;
};

} // namespace vm
