#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of StringTools: its instances carry a StringToolsObject.
class StringToolsClass : public vm::ClassClosure {
public:
    explicit StringToolsClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // The locales of the "collation" service.
    vm::VMObject* getAvailableLocaleIDNames();
};

} // namespace api
