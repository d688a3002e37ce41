#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of MicrophoneEnhancedOptions: its instances keep their settings in a MicrophoneEnhancedOptionsObject.
class MicrophoneEnhancedOptionsClass : public vm::ClassClosure {
public:
    explicit MicrophoneEnhancedOptionsClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
