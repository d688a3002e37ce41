#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of Dictionary: a plain prototype, instances made as
// DictionaryObjects (their holder comes from the constructor's init).
class DictionaryClass : public ClassClosure {
public:
    explicit DictionaryClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    static VMObject* createInstance(ClassClosure* classObject);
};

} // namespace vm
