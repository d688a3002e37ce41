#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of LocaleID: its instances carry a LocaleIDObject.
class LocaleIDClass : public vm::ClassClosure {
public:
    explicit LocaleIDClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // The `have` locales that serve the `want` locales, best first.
    vm::VMObject* determinePreferredLocales(vm::VMObject* want, vm::VMObject* have, vm::String* keyword);
};

} // namespace api
