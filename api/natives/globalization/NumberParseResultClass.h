#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of NumberParseResult: its instances carry a NumberParseResultObject.
class NumberParseResultClass : public vm::ClassClosure {
public:
    explicit NumberParseResultClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
