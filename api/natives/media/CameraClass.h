#pragma once

#include "vm/objects/ClassClosure.h"

#include <memory>

namespace vm {
class ArrayObject;
class String;
}

namespace api {

class CameraDirectory;

// The class object of Camera: hands out script cameras from its directory, which the player's
// platform factory makes on first use.
class CameraClass : public vm::ClassClosure {
public:
    explicit CameraClass(vm::VTable* classVTable);
    ~CameraClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- static natives ---
    vm::VMObject* getCamera(vm::String* name);
    vm::ArrayObject* get_names();
    bool get_isSupported();
    // The camera list and the microphone list are read again from the devices.
    void _scanHardware();

    CameraDirectory& directory();

private:
    std::unique_ptr<CameraDirectory> directory_;
};

} // namespace api
