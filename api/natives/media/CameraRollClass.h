#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/media/CameraRollService.h"

#include "vm/objects/ClassClosure.h"

#include <memory>

namespace api {

// The class object of CameraRoll: it keeps the platform's photo library for its player.
class CameraRollClass : public vm::ClassClosure {
public:
    explicit CameraRollClass(vm::VTable* classVTable);
    ~CameraRollClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    // IllegalOperationError 3731 off the primordial worker; SecurityError 3205 outside the
    // application sandbox.
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    bool get_supportsAddBitmapData();
    bool get_supportsBrowseForImage();
    CameraRollService& service();

private:
    std::unique_ptr<CameraRollService> service_;
};

// Saves bitmaps to the device's photo library and lets the user pick an image from it; each
// request ends in one event.
class CameraRollObject : public EventDispatcherObject {
public:
    CameraRollObject(vm::VTable* vtable, vm::VMObject* delegate);

    // TypeError 2007 for null; ArgumentError 2015 for a disposed bitmap, 2004 for one without pixels.
    void addBitmapData(vm::VMObject* bitmapData);
    void browseForImage(vm::VMObject* options);

    // "complete", or "error" with the code.
    void completed(int32_t code);
    // "error" with a non-zero code, "cancel" when nothing was picked, else a MediaEvent "select".
    void selected(bool picked, int32_t code, const CameraRollRequest::Texts& texts);

private:
    CameraRollRequest& newRequest();
};

} // namespace api
