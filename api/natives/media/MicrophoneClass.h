#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {
class ArrayObject;
}

namespace api {

// The class object of Microphone: hands out one script microphone per device, over the player's
// microphone instances. Microphones are always supported; no enhanced microphone exists.
class MicrophoneClass : public vm::ClassClosure {
public:
    static constexpr int32_t kClassId = 407;

    explicit MicrophoneClass(vm::VTable* classVTable);
    ~MicrophoneClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- static natives ---
    vm::VMObject* getMicrophone(int32_t index);
    vm::VMObject* getEnhancedMicrophone(int32_t) { return nullptr; }
    vm::ArrayObject* get_names();
    bool get_isSupported() { return true; }

};

} // namespace api
