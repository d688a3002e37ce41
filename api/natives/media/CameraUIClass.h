#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of CameraUI: supported where the platform's cameras are.
class CameraUIClass : public vm::ClassClosure {
public:
    explicit CameraUIClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    bool get_isSupported();
};

// The system camera interface. No camera can be opened on this host: every launch reports the
// feature unavailable through the script's delayed error.
class CameraUIObject : public EventDispatcherObject {
public:
    CameraUIObject(vm::VTable* vtable, vm::VMObject* delegate);

    void internalLaunch(vm::String* requestedMediaType);
};

} // namespace api
