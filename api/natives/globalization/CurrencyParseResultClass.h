#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of CurrencyParseResult: its instances carry a CurrencyParseResultObject.
class CurrencyParseResultClass : public vm::ClassClosure {
public:
    explicit CurrencyParseResultClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
