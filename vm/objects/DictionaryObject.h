#pragma once

#include "vm/objects/VMObject.h"

namespace vm {

class AtomHashtableObject;

// The native half of script Dictionary objects: properties keyed by any
// value, objects compared by identity and, in a weak-key dictionary, held
// weakly. Every key lives in the one holder table; keys that are not objects
// are stored as normalised names and held strongly.
class DictionaryObject : public VMObject {
public:
    DictionaryObject(VTable* vtable, VMObject* delegate);

    // The native init of the script constructor: a new holder, weak-keyed or plain.
    void init(bool weakKeys);
    // The holder, made plain on first use when the constructor made none.
    AtomHashtableObject* getTable();

    Atom getAtomProperty(Atom key) override;
    void setAtomProperty(Atom key, Atom value) override;
    bool deleteAtomProperty(Atom key) override;
    bool hasAtomProperty(Atom key) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    bool lookupDynamicValue(Atom key, Atom& value) override;

private:
    static bool isObjectKey(Atom key) { return atomKind(key) == kObjectTag && !atomIsNull(key); }
    Atom uintKey(uint32_t index);
    void setHolder(AtomHashtableObject* holder);

    AtomHashtableObject* holder_ = nullptr;
};

} // namespace vm
