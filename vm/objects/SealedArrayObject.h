#pragma once

#include "vm/objects/ArrayObject.h"

namespace vm {

// The instances of a sealed (non-dynamic) subclass of Array under the older
// content: an empty array to which nothing can be added; element reads go
// to the prototype chain.
class SealedArrayObject : public ArrayObject {
public:
    SealedArrayObject(VTable* vtable, VMObject* delegate);

    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    void setAtomPropertyIsEnumerable(Atom name, bool enumerable) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    bool getAtomPropertyIsEnumerable(Atom name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    void setLength(uint32_t length) override;
    ArrayObject* trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, ArrayObject* args,
                           uint32_t argsOffset) override;
};

} // namespace vm
