#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

class SoundTransformObject;

// The class object of SoundTransform; the natives make transforms to hand to script.
class SoundTransformClass : public vm::ClassClosure {
public:
    explicit SoundTransformClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // A new SoundTransform as script's constructor without arguments makes it.
    SoundTransformObject* newTransform();
};

} // namespace api
