#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of FrameLabel: its instances carry a FrameLabelObject.
class FrameLabelClass : public vm::ClassClosure {
public:
    explicit FrameLabelClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
