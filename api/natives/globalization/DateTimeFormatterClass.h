#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of DateTimeFormatter: its instances carry a DateTimeFormatterObject.
class DateTimeFormatterClass : public vm::ClassClosure {
public:
    explicit DateTimeFormatterClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // The locales of the "calendar" service.
    vm::VMObject* getAvailableLocaleIDNames();
};

} // namespace api
