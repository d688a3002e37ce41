#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of VideoStreamSettings: its instances keep their settings in a VideoStreamSettingsObject.
class VideoStreamSettingsClass : public vm::ClassClosure {
public:
    explicit VideoStreamSettingsClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
