#pragma once

#include "vm/core/RCList.h"
#include "vm/objects/ClassClosure.h"

namespace api {

class SoundChannelObject;

// The class object of SoundChannel; it holds the channels that play so they outlive their
// script references until the sound ends.
class SoundChannelClass : public vm::ClassClosure {
public:
    explicit SoundChannelClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    SoundChannelObject* newChannel();
    void keepPlaying(SoundChannelObject* channel);
    void forget(SoundChannelObject* channel);

private:
    vm::RCList<vm::VMObject> playing_;
};

} // namespace api
