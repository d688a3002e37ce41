#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Video; its instances are VideoObjects.
class VideoClass : public vm::ClassClosure {
public:
    explicit VideoClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
