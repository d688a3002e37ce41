#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of CurrencyFormatter: its instances carry a CurrencyFormatterObject.
class CurrencyFormatterClass : public vm::ClassClosure {
public:
    explicit CurrencyFormatterClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // The locales of the "numberformat" service.
    vm::VMObject* getAvailableLocaleIDNames();
};

} // namespace api
