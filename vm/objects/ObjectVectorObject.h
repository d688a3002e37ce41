#pragma once

#include "vm/core/AtomList.h"
#include "vm/objects/TypedVectorObject.h"

namespace vm {

// A vector of script values, coerced to the element type of its class.
class ObjectVectorObject : public TypedVectorObject {
public:
    ObjectVectorObject(VTable* vtable, VMObject* delegate, TypedVectorClass* vectorClass);

    uint32_t getLength() override { return list_.length(); }
    void setRawLength(uint32_t length) override { list_.setRawLength(length); }
    Atom elementAt(uint32_t index) override { return list_.get(index); }
    uint32_t storeAt(uint32_t index, Atom value) override;
    void insertValues(uint32_t index, const Atom* values, uint32_t count) override;
    Atom removeElement(uint32_t index) override { return list_.removeAt(index); }
    void resize(uint32_t length) override;
    void reverseElements() override { list_.reverse(); }
    void spliceSame(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, TypedVectorObject* source,
                    uint32_t offset) override;
    uint64_t storageBytes() override { return uint64_t(list_.capacity()) * sizeof(Atom); }
    Atom emptyValue() override { return kUndefinedAtom; }

private:
    Atom convert(Atom value);

    AtomList list_;
};

} // namespace vm
