#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Collator: its instances carry a CollatorObject.
class CollatorClass : public vm::ClassClosure {
public:
    explicit CollatorClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // The locales of the "collation" service.
    vm::VMObject* getAvailableLocaleIDNames();
};

} // namespace api
