// The compiled members of the media display classes: Video's and the web view's constructors,
// the focus and key handling of the web view's sprite, and CameraUI's argument check with its
// delayed "unavailable" error.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureMediaDisplayBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/media/CameraRollBrowseOptionsClass.h"
#include "api/natives/media/MediaPromiseClass.h"
#include "api/natives/media/VideoObject.h"
#include "api/script/BaseConstructor.h"
#include "api/script/ScriptPropertyAccess.h"
#include "api/script/StageKeys.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace api::playerApiFixtureMediaDisplay {

namespace {

using Block = PlayerApiFixtureBlock;

constexpr int32_t kInvalidParamError = 2004;
constexpr int32_t kFeatureNotAvailableError = 2014;
constexpr double kUnavailableDelayMs = 20;

player::PlayerToplevel* toplevelOf(vm::MethodEnv* env)
{
    return static_cast<player::PlayerToplevel*>(env->toplevel());
}

vm::VMObject* objectOf(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) ? static_cast<vm::VMObject*>(vm::atomPointer(value))
                                                                            : nullptr;
}

vm::VMObject* construct(vm::MethodEnv* env, uint32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = toplevelOf(env)->playerClass(classId);
    std::vector<vm::Atom> argv {type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return objectOf(type->construct(int32_t(arguments.size()), argv.data()));
}

} // namespace

vm::Atom Bodies::Video_construct(vm::VMObject* self, int32_t width, int32_t height, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    static_cast<VideoObject*>(self)->ctor(width, height);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::VideoStatus_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageVideo_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageVideoAvailability_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageVideoAvailabilityReason_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CameraRoll_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CameraRollBrowseOptions_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* options = static_cast<CameraRollBrowseOptionsObject*>(self);
    options->set_width(0);
    options->set_height(0);
    vm::ClassClosure* rectangleClass = toplevelOf(env)->playerClass(PlayerApiFixtureBlock::ClassId::Rectangle);
    vm::Atom receiver = rectangleClass->toAtom();
    options->set_origin(static_cast<vm::VMObject*>(vm::atomPointer(rectangleClass->construct(0, &receiver))));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MediaPromise_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

int32_t Bodies::MediaPromise_get_isAsync(vm::VMObject*, vm::MethodEnv*)
{
    return 1;
}

// Through the script's dispatchEvent, which clones an event that was already dispatched (as a
// relayed stream error was) instead of dropping it.
vm::Atom Bodies::MediaPromise_reportError(vm::VMObject* self, vm::VMObject* e, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess(self, env).call("dispatchEvent", {e ? e->toAtom() : vm::kNullObjectAtom});
    return vm::kUndefinedAtom;
}

// An item with a file opens as an asynchronous file stream over it; one without as the stream
// the platform made for it. Either stream's events are relayed on the promise.
vm::VMObject* Bodies::MediaPromise_open(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess promise(self, env);
    auto* native = static_cast<MediaPromiseObject*>(self);
    vm::String* uri = native->getURI();
    if (uri && uri->length() > 0) {
        vm::VMObject* stream = construct(env, Block::ClassId::FileStream, {});
        promise.setSlot("_stream", stream->toAtom());
        promise.call("registerEventHandlers");
        vm::VMObject* file = construct(env, Block::ClassId::File, {uri->toAtom()});
        ScriptPropertyAccess(stream, env).call("openAsync", {file->toAtom(), env->core()->internConstantString("read")->toAtom()});
        return stream;
    }
    vm::VMObject* mediaStream = native->getMediaStreamObject();
    if (!mediaStream)
        return nullptr;
    promise.setSlot("_stream", mediaStream->toAtom());
    promise.call("registerEventHandlers");
    ScriptPropertyAccess(mediaStream, env).call("open");
    return mediaStream;
}

// The stream stays set: a later open makes a second one.
vm::Atom Bodies::MediaPromise_close(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (vm::VMObject* stream = objectOf(ScriptPropertyAccess(self, env).slot("_stream")))
        ScriptPropertyAccess(stream, env).call("close");
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::MediaPromise_get_file(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::String* uri = static_cast<MediaPromiseObject*>(self)->getURI();
    if (!uri || uri->length() == 0)
        return nullptr;
    return construct(env, Block::ClassId::File, {uri->toAtom()});
}

namespace {

constexpr const char* kRelayedTypes[] = {"complete", "progress", "ioError", "close"};

void relayStreamEvents(vm::VMObject* self, vm::MethodEnv* env, const char* method)
{
    ScriptPropertyAccess promise(self, env);
    vm::VMObject* stream = objectOf(promise.slot("_stream"));
    if (!stream)
        return;
    vm::VMObject* relay = promise.boundMethod("reflectURLStreamEvent");
    ScriptPropertyAccess target(stream, env);
    for (const char* type : kRelayedTypes)
        target.call(method, {env->core()->internConstantString(type)->toAtom(), relay->toAtom()});
}

} // namespace

vm::Atom Bodies::MediaPromise_registerEventHandlers(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    relayStreamEvents(self, env, "addEventListener");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MediaPromise_unregisterEventHandlers(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    relayStreamEvents(self, env, "removeEventListener");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MediaPromise_reflectURLStreamEvent(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess promise(self, env);
    if (EventDispatcherObject::isInstanceOfClassNamed(event, "skellan.events.IOErrorEvent")) {
        promise.call("reportError", {event->toAtom()});
        return vm::kUndefinedAtom;
    }
    promise.call("dispatchEvent", {event->toAtom()});
    vm::String* type = env->core()->atomToStringOrNull(ScriptPropertyAccess(event, env).get("type"));
    if (type && type->equalsLatin1("close"))
        promise.call("unregisterEventHandlers");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::InputMediaStream_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MediaType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageWebView_construct(vm::VMObject* self, int32_t useNative, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    ScriptPropertyAccess(self, env).call("init", {useNative ? vm::kTrueAtom : vm::kFalseAtom});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageWebViewImpl_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    ScriptPropertyAccess sprite(self, env);
    sprite.setBoolean("focusRect", 0);
    sprite.setInt("tabIndex", -1);
    sprite.setBoolean("tabEnabled", 1);
    vm::VMCore* core = env->core();
    const struct {
        const char* type;
        const char* handler;
        int32_t priority;
    } listeners[] = {{"keyFocusChange", "onKeyFocusChange", 0},
                     {"focusOut", "onFocusOut", 0},
                     {"keyDown", "onKeyDown", INT32_MAX},
                     {"keyUp", "onKeyUp", INT32_MAX}};
    for (const auto& listener : listeners)
        sprite.call("addEventListener", {core->internConstantString(listener.type)->toAtom(), sprite.boundMethod(listener.handler)->toAtom(),
                                         vm::kFalseAtom, core->intToAtom(listener.priority)});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageWebViewImpl_onKeyFocusChange(vm::VMObject*, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    keepKeyFocus(event, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageWebViewImpl_onFocusOut(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkListenerEvent(event, env);
    ScriptPropertyAccess sprite(self, env);
    const vm::Atom related = ScriptPropertyAccess(event, env).get("relatedObject");
    if (objectOf(related) && env->core()->atomToBoolean(sprite.call("contains", {related}))) {
        if (vm::VMObject* stage = objectOf(sprite.get("stage")))
            ScriptPropertyAccess(stage, env).set("focus", self->toAtom());
        return vm::kUndefinedAtom;
    }
    sprite.call("onNativeFocusOut");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageWebViewImpl_onKeyUp(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    handKeyUpToStage(self, event, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageWebViewImpl_onKeyDown(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    handKeyDownToStage(self, event, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CameraUI_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CameraUI_launch(vm::VMObject* self, vm::String* requestedMediaType, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!requestedMediaType || (!requestedMediaType->equalsLatin1("image") && !requestedMediaType->equalsLatin1("video")))
        env->toplevel()->throwArgumentError(kInvalidParamError);
    ScriptPropertyAccess(self, env).call("internalLaunch", {requestedMediaType->toAtom()});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CameraUI_handleUnavailableFeature(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess camera(self, env);
    vm::VMObject* timer = objectOf(camera.slot("errorTimer"));
    if (!timer) {
        vm::VMCore* core = env->core();
        vm::ClassClosure* timerClass = toplevelOf(env)->playerClass(Block::ClassId::Timer);
        vm::Atom argv[] = {timerClass->toAtom(), core->doubleToAtom(kUnavailableDelayMs), core->intToAtom(1)};
        timer = objectOf(timerClass->construct(2, argv));
        camera.setSlot("errorTimer", timer->toAtom());
        ScriptPropertyAccess(timer, env).call("addEventListener",
                                              {core->internConstantString("timer")->toAtom(), camera.boundMethod("fireUnavailableError")->toAtom()});
    }
    ScriptPropertyAccess scheduled(timer, env);
    scheduled.call("reset");
    scheduled.call("start");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CameraUI_fireUnavailableError(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    static_cast<EventDispatcherObject*>(self)->dispatchErrorEvent(core->internConstantString("error"), false, false,
                                                                  core->internConstantString("unavailable"), kFeatureNotAvailableError);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MediaDisplay_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    player::PlayerToplevel* toplevel = toplevelOf(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = toplevel->playerClass(ClassId::EventDispatcher);
    vm::ClassClosure* displayObject = toplevel->playerClass(ClassId::DisplayObject);
    vm::ClassClosure* interactive = toplevel->playerClass(ClassId::InteractiveObject);
    vm::ClassClosure* container = toplevel->playerClass(ClassId::DisplayObjectContainer);
    vm::ClassClosure* sprite = toplevel->playerClass(ClassId::Sprite);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Video, {object, dispatcher, displayObject});
    for (uint32_t id : {ClassId::VideoStatus, ClassId::StageVideoAvailability, ClassId::StageVideoAvailabilityReason, ClassId::MediaType})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::CameraRollBrowseOptions, {object});
    for (uint32_t id : {ClassId::StageVideo, ClassId::StageWebView, ClassId::CameraUI, ClassId::CameraRoll, ClassId::MediaPromise,
                        ClassId::InputMediaStream})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::StageWebViewImpl, {object, dispatcher, displayObject, interactive, container, sprite});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureMediaDisplay
