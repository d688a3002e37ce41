#include "api/natives/media/CameraRollClass.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/media/ApplicationContentCheck.h"
#include "api/natives/media/CameraRollBrowseOptionsClass.h"
#include "api/natives/media/MediaPromiseClass.h"
#include "api/natives/system/PlatformFactory.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {
namespace {

constexpr int32_t kCameraRollClassId = 597;
constexpr int32_t kMediaPromiseClassId = 599;
constexpr int32_t kMediaEventClassId = 606;
constexpr int32_t kRollInvalidBitmap = 2015;
constexpr int32_t kRollInvalidParam = 2004;

player::PlayerToplevel* rollToplevel(vm::VMObject* object)
{
    return static_cast<player::PlayerToplevel*>(object->toplevel());
}

CameraRollService& serviceOf(vm::VMObject* object)
{
    return static_cast<CameraRollClass*>(rollToplevel(object)->playerClass(kCameraRollClassId))->service();
}

} // namespace

CameraRollClass::CameraRollClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

CameraRollClass::~CameraRollClass() = default;

vm::ClassClosure* CameraRollClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<CameraRollClass>(classVTable);
}

vm::VMObject* CameraRollClass::createInstance(vm::ClassClosure* classObject)
{
    requirePrimordialApplication(rollToplevel(classObject));
    return vm::allocateInstance<CameraRollObject>(classObject);
}

CameraRollService& CameraRollClass::service()
{
    if (!service_)
        service_ = PlatformFactory::of(rollToplevel(this)->playerCore()->player()).makeCameraRoll();
    return *service_;
}

bool CameraRollClass::get_supportsAddBitmapData()
{
    return rollToplevel(this)->isPrimordialPlayer() && service().supportsSaving();
}

bool CameraRollClass::get_supportsBrowseForImage()
{
    return rollToplevel(this)->isPrimordialPlayer() && service().supportsBrowsing();
}

CameraRollObject::CameraRollObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

CameraRollRequest& CameraRollObject::newRequest()
{
    // The player's message manager owns the request once it is closed and has reported.
    return *new CameraRollRequest(rollToplevel(this)->playerCore()->player(), *this);
}

void CameraRollObject::addBitmapData(vm::VMObject* bitmapData)
{
    player::PlayerToplevel* toplevel = rollToplevel(this);
    toplevel->checkNullArgument(bitmapData, "bitmapData");
    render::PlayerBitmapData* bitmap = static_cast<BitmapDataObject*>(bitmapData)->bitmap();
    if (!bitmap || !bitmap->isValid())
        toplevel->throwArgumentError(kRollInvalidBitmap);
    if (!bitmap->surface())
        toplevel->throwArgumentError(kRollInvalidParam);
    serviceOf(this).saveBitmap(newRequest(), *bitmap);
}

void CameraRollObject::browseForImage(vm::VMObject* options)
{
    CameraRollService& service = serviceOf(this);
    auto* browseOptions = static_cast<CameraRollBrowseOptionsObject*>(options);
    if (!browseOptions || browseOptions->isDefault()) {
        service.browse(newRequest(), nullptr);
        return;
    }
    const CameraRollService::BrowseOptions request = browseOptions->request();
    service.browse(newRequest(), &request);
}

void CameraRollObject::completed(int32_t code)
{
    vm::VMCore* core = this->core();
    if (code == 0)
        dispatchSimpleEvent(core->internConstantString("complete"), false, false);
    else
        dispatchErrorEvent(core->internConstantString("error"), false, false, core->emptyString(), code);
}

void CameraRollObject::selected(bool picked, int32_t code, const CameraRollRequest::Texts& texts)
{
    vm::VMCore* core = this->core();
    if (code != 0) {
        dispatchErrorEvent(core->internConstantString("error"), false, false, core->emptyString(), code);
        return;
    }
    if (!picked) {
        dispatchSimpleEvent(core->internConstantString("cancel"), false, false);
        return;
    }
    player::PlayerToplevel* toplevel = rollToplevel(this);
    vm::ClassClosure* promiseClass = toplevel->playerClass(kMediaPromiseClassId);
    vm::Atom receiver = promiseClass->toAtom();
    auto* promise = static_cast<MediaPromiseObject*>(vm::atomPointer(promiseClass->construct(0, &receiver)));
    promise->setFields(texts[0], texts[1], texts[2]);
    vm::ClassClosure* eventClass = toplevel->playerClass(kMediaEventClassId);
    vm::Atom arguments[] = {eventClass->toAtom(), core->internConstantString("select")->toAtom(), vm::kFalseAtom, vm::kFalseAtom,
                            promise->toAtom()};
    dispatchEventFunction(static_cast<vm::VMObject*>(vm::atomPointer(eventClass->construct(4, arguments))));
}

} // namespace api
