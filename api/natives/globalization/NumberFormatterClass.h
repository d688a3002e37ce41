#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of NumberFormatter: its instances carry a NumberFormatterObject.
class NumberFormatterClass : public vm::ClassClosure {
public:
    explicit NumberFormatterClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // The locales of the "numberformat" service.
    vm::VMObject* getAvailableLocaleIDNames();
};

} // namespace api
