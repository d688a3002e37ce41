#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of StyleSheet.
class StyleSheetClass : public vm::ClassClosure {
public:
    static constexpr int32_t kClassId = 555;

    explicit StyleSheetClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
