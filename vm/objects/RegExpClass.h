#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

class RegExpObject;

// The class object of RegExp: constructs from a pattern and flags, or copies
// another RegExp; calling it with a RegExp and no flags answers that RegExp.
class RegExpClass : public ClassClosure {
public:
    explicit RegExpClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    // Instances come only from construct: the generic creation a subclass
    // would use raises TypeError 1107.
    static VMObject* createInstance(ClassClosure* classObject);

    RegExpObject* newRegExp(String* pattern, String* flags);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;
};

} // namespace vm
