#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "api/natives/media/CameraUIService.h"

#include "vm/objects/ClassClosure.h"

#include <memory>

namespace api {

// The class object of CameraUI: supported in the application's own player where the platform's
// camera interface has a camera.
class CameraUIClass : public vm::ClassClosure {
public:
    explicit CameraUIClass(vm::VTable* classVTable);
    ~CameraUIClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    bool get_isSupported();
    CameraUIService& service();

private:
    std::unique_ptr<CameraUIService> service_;
};

// The system camera interface. Without a camera every launch reports the feature unavailable
// through the script's delayed error; otherwise the platform's picker hands back a picture as an
// input media stream or a movie by its URL, inside a MediaPromise.
class CameraUIObject : public EventDispatcherObject {
public:
    CameraUIObject(vm::VTable* vtable, vm::VMObject* delegate);

    void internalLaunch(vm::String* requestedMediaType);
    // Main thread: how the picker ended.
    void finished(CameraUIRequest::Outcome& outcome);

private:
    void dispatchFailure(int32_t errorId);
    void handleUnavailableFeature();
};

} // namespace api
