#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Sound: its instances, and those of the classes linked to sound symbols,
// carry a SoundObject.
class SoundClass : public vm::ClassClosure {
public:
    explicit SoundClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
