#include "api/natives/media/CameraUIClass.h"

#include "api/natives/media/ApplicationContentCheck.h"
#include "api/natives/media/InputMediaStreamClass.h"
#include "api/natives/media/MediaPromiseClass.h"
#include "api/natives/media/PlatformMediaBuffer.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/system/PlatformFactory.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <new>

namespace api {
namespace {

constexpr int32_t kCameraUIClassId = 595;
constexpr int32_t kCapturedStreamClassId = 573;
constexpr int32_t kCapturedPromiseClassId = 599;
constexpr int32_t kCapturedEventClassId = 606;

player::PlayerToplevel* cameraToplevel(vm::VMObject* object)
{
    return static_cast<player::PlayerToplevel*>(object->toplevel());
}

vm::VMObject* constructPlayerObject(player::PlayerToplevel* toplevel, int32_t classId)
{
    vm::ClassClosure* classObject = toplevel->playerClass(classId);
    vm::Atom receiver = classObject->toAtom();
    return static_cast<vm::VMObject*>(vm::atomPointer(classObject->construct(0, &receiver)));
}

} // namespace

CameraUIClass::CameraUIClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

CameraUIClass::~CameraUIClass() = default;

vm::ClassClosure* CameraUIClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<CameraUIClass>(classVTable);
}

vm::VMObject* CameraUIClass::createInstance(vm::ClassClosure* classObject)
{
    requirePrimordialApplication(cameraToplevel(classObject));
    return vm::allocateInstance<CameraUIObject>(classObject);
}

bool CameraUIClass::get_isSupported()
{
    return cameraToplevel(this)->isPrimordialPlayer() && service().isCameraHardwarePresent();
}

CameraUIService& CameraUIClass::service()
{
    if (!service_)
        service_ = PlatformFactory::of(static_cast<player::PlayerQvmCore*>(core())->player()).makeCameraUI();
    return *service_;
}

CameraUIObject::CameraUIObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

void CameraUIObject::internalLaunch(vm::String* requestedMediaType)
{
    player::PlayerToplevel* toplevel = cameraToplevel(this);
    CameraUIService& service = static_cast<CameraUIClass*>(toplevel->playerClass(kCameraUIClassId))->service();
    if (!service.isCameraHardwarePresent()) {
        handleUnavailableFeature();
        return;
    }
    if (CameraUIRequest::busy()) {
        dispatchFailure(CameraUIRequest::kBusy);
        return;
    }
    // The player's message manager owns the request once it is closed and has reported.
    auto* request = new CameraUIRequest(toplevel->playerCore()->player(), *this);
    service.launch(*request, SoundScript::utf8(requestedMediaType));
}

void CameraUIObject::handleUnavailableFeature()
{
    vm::TraitsBindings* bindings = traits()->getBindings();
    const intptr_t binding = bindings->findByName(core()->internConstantString("handleUnavailableFeature"));
    vm::VMObject* handler = vm::MethodClosure::create(toplevel(), vtable()->methodAt(vm::TraitsBindings::idOf(binding)), toAtom());
    vm::Atom argv[] = {toAtom()};
    toplevel()->callValue(handler->toAtom(), 0, argv);
}

void CameraUIObject::dispatchFailure(int32_t errorId)
{
    const char* text = errorId == CameraUIRequest::kBusy ? "busy" : errorId == CameraUIRequest::kIoError ? "ioError" : "unavailable";
    dispatchErrorEvent(core()->internConstantString("error"), false, false, core()->internConstantString(text), errorId);
}

void CameraUIObject::finished(CameraUIRequest::Outcome& outcome)
{
    using Kind = CameraUIRequest::Outcome::Kind;
    vm::VMCore* core = this->core();
    if (outcome.kind == Kind::error) {
        dispatchFailure(outcome.errorId);
        return;
    }
    if (outcome.kind == Kind::cancel) {
        dispatchSimpleEvent(core->internConstantString("cancel"), false, false);
        return;
    }
    player::PlayerToplevel* toplevel = cameraToplevel(this);
    auto* promise = static_cast<MediaPromiseObject*>(constructPlayerObject(toplevel, kCapturedPromiseClassId));
    if (outcome.kind == Kind::image) {
        auto* stream = static_cast<InputMediaStreamObject*>(constructPlayerObject(toplevel, kCapturedStreamClassId));
        stream->attachMediaBuffer(std::move(outcome.image));
        promise->setFields("", "image", "");
        promise->setMediaStream(stream);
    } else {
        promise->setFields(outcome.uri, "video", outcome.name);
    }
    vm::ClassClosure* eventClass = toplevel->playerClass(kCapturedEventClassId);
    vm::Atom arguments[] = {eventClass->toAtom(), core->internConstantString("complete")->toAtom(), vm::kFalseAtom, vm::kFalseAtom,
                            promise->toAtom()};
    dispatchEventFunction(static_cast<vm::VMObject*>(vm::atomPointer(eventClass->construct(4, arguments))));
}

} // namespace api
