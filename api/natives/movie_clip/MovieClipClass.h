#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of MovieClip: its instances carry a MovieClipObject.
class MovieClipClass : public vm::ClassClosure {
public:
    explicit MovieClipClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
