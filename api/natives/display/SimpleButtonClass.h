#pragma once

#include "media/sound/SoundXform.h"
#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of SimpleButton: its instances carry a SimpleButtonObject. It keeps the one
// sound transform that every button's sounds play with.
class SimpleButtonClass : public vm::ClassClosure {
public:
    explicit SimpleButtonClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    media::SoundXform buttonSoundTransform;
};

} // namespace api
