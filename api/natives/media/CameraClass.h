#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {
class ArrayObject;
class String;
}

namespace api {

// The class object of Camera: hands out script cameras from the player's camera list, which the
// first-generation Camera shares, so one device has one core for both engines.
class CameraClass : public vm::ClassClosure {
public:
    explicit CameraClass(vm::VTable* classVTable);
    ~CameraClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- static natives ---
    // The camera of the device whose index is the name; the default device for null.
    vm::VMObject* getCamera(vm::String* name);
    vm::ArrayObject* get_names();
    bool get_isSupported();
    // The microphone list is read again from the devices; the cameras are enumerated once.
    void _scanHardware();
};

} // namespace api
