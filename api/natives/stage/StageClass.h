#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Stage: its instances carry a StageObject.
class StageClass : public vm::ClassClosure {
public:
    explicit StageClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
    bool get_supportsOrientationChange() const { return true; }
};

} // namespace api
