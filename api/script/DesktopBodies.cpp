// The application object's script half: the singleton and its sandbox check, the replay of
// "invoke" events to listeners added late, the idle threshold and the coalescing of network
// changes into one event two seconds after the last report; and the abstract icon's refusals.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureDesktopBodies.h"
#include "PlayerApiFixtureEventsBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/events/EventObject.h"
#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/storage/FileObject.h"
#include "api/natives/system/ClipboardObject.h"
#include "api/natives/system/FilePromisePath.h"
#include "api/natives/system/NativeApplicationClass.h"
#include "api/natives/system/NativeApplicationObject.h"
#include "api/natives/system/NativeProcessClass.h"
#include "api/natives/system/NativeProcessObject.h"
#include "api/script/BaseConstructor.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VectorClass.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace api::playerApiFixtureDesktop {

using Block = PlayerApiFixtureBlock;

namespace {

constexpr int32_t kInvalidParam = 2004;
constexpr int32_t kMinIdleThreshold = 5;
constexpr int32_t kMaxIdleThreshold = 86400;
constexpr double kNetworkChangeDelayMs = 2000;
// Fields of a pending replay record.
enum Replay : uint32_t { kReplayTimer, kReplayListener, kReplayType, kReplayCapture, kReplayPriority, kReplayWeak, kReplayEvents, kReplayFields };

NativeApplicationObject* applicationOf(vm::VMObject* self)
{
    return static_cast<NativeApplicationObject*>(self);
}

player::PlayerToplevel* toplevelOf(vm::MethodEnv* env)
{
    return static_cast<player::PlayerToplevel*>(env->toplevel());
}

// The abstract icon has neither images nor a size: only its concrete kinds do.
[[noreturn]] void refuseAbstractIcon(vm::MethodEnv* env)
{
    constexpr int32_t kNotImplemented = 2071;
    env->toplevel()->throwError(vm::kClassIllegalOperationError, kNotImplemented);
}

// What the dock and tray icons show: the platform icon's images, none without one, in a new Array.
vm::VMObject* platformIconImages(vm::MethodEnv* env)
{
    return static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray))->newArray(0);
}

vm::VMObject* objectOf(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) ? static_cast<vm::VMObject*>(vm::atomPointer(value))
                                                                            : nullptr;
}

vm::VMObject* boundMethod(vm::VMObject* object, const char* name, vm::MethodEnv* env)
{
    vm::TraitsBindings* bindings = object->traits()->getBindings();
    const intptr_t binding = bindings->findByName(object->core()->internConstantString(name));
    return vm::MethodClosure::create(env->toplevel(), object->vtable()->methodAt(vm::TraitsBindings::idOf(binding)),
                                     object->toAtom());
}

vm::VMObject* construct(vm::MethodEnv* env, uint32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = toplevelOf(env)->playerClass(int32_t(classId));
    std::vector<vm::Atom> argv {type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return objectOf(type->construct(int32_t(arguments.size()), argv.data()));
}

vm::Atom callMethod(vm::MethodEnv* env, vm::VMObject* receiver, const char* name, std::initializer_list<vm::Atom> arguments)
{
    vm::Toplevel* toplevel = env->toplevel();
    std::vector<vm::Atom> argv {receiver->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const vm::Atom method = toplevel->getPublicProperty(receiver->toAtom(), env->core()->internConstantString(name));
    return toplevel->callValue(method, int32_t(arguments.size()), argv.data());
}

// A started Timer whose "timer" event goes to the method of the application; a one-shot unless
// told to repeat.
vm::VMObject* startTimer(vm::VMObject* self, double delay, const char* handler, vm::MethodEnv* env, int32_t repeatCount = 1)
{
    vm::VMCore* core = env->core();
    vm::VMObject* timer = construct(env, Block::ClassId::Timer, {core->doubleToAtom(delay), core->intToAtom(repeatCount)});
    callMethod(env, timer, "addEventListener", {core->internConstantString("timer")->toAtom(), boundMethod(self, handler, env)->toAtom()});
    callMethod(env, timer, "start", {});
    return timer;
}

bool isType(vm::VMCore* core, vm::String* type, const char* name)
{
    return type && core->internString(type) == core->internConstantString(name);
}

bool isInvokeType(vm::VMCore* core, vm::String* type)
{
    return isType(core, type, "invoke") || isType(core, type, "browserInvoke");
}

vm::Atom boolean(int32_t value)
{
    return value ? vm::kTrueAtom : vm::kFalseAtom;
}

} // namespace

vm::Atom Bodies::NativeApplication_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    applicationOf(self)->initialize(nullptr);
    // The platform calls the handler at every network change.
    applicationOf(self)->registerClosures(boundMethod(self, "onNetworkChange", env));
    // Key equivalents run after every other "keyDown" listener of their phase.
    vm::String* keyDown = env->core()->internConstantString("keyDown");
    NativeApplication_addEventListener(self, keyDown, boundMethod(self, "_onKeyDownCapture", env), 1, INT32_MIN, 0, env);
    NativeApplication_addEventListener(self, keyDown, boundMethod(self, "_onKeyDownBubble", env), 0, INT32_MIN, 0, env);
    return vm::kUndefinedAtom;
}

// The root player brings a window forward: the one given, else the last visible one.
vm::Atom Bodies::NativeApplication_activate(vm::VMObject* self, vm::VMObject* window, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    NativeApplicationObject* application = applicationOf(self);
    if (!application->_isRootPlayer())
        return vm::kUndefinedAtom;
    vm::ArrayObject* windows = application->get_openedWindows();
    if (!windows)
        return vm::kUndefinedAtom;
    vm::Toplevel* toplevel = env->toplevel();
    vm::String* visible = env->core()->internConstantString("visible");
    for (uint32_t i = windows->getLengthProperty(); !window && i-- > 0;) {
        vm::VMObject* candidate = objectOf(windows->getUintProperty(i));
        if (candidate && toplevel->getPublicProperty(candidate->toAtom(), visible) == vm::kTrueAtom)
            window = candidate;
    }
    application->_activate(window);
    return vm::kUndefinedAtom;
}

// The menu that gets the first chance at a key: the application's, else the active window's.
vm::Atom Bodies::NativeApplication__onKeyDownCapture(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* key = static_cast<EventObject*>(event);
    if (!key || key->isDefaultPrevented())
        return vm::kUndefinedAtom;
    NativeApplicationObject* application = applicationOf(self);
    vm::VMObject* menu = nullptr;
    if (NativeApplication_static_get_supportsMenu(self, env)) {
        menu = application->get_menu();
    } else if (vm::VMObject* window = application->get_activeWindow()) {
        vm::Toplevel* toplevel = env->toplevel();
        vm::VMCore* core = env->core();
        const vm::Atom windows = toplevelOf(env)->playerClass(Block::ClassId::NativeWindow)->toAtom();
        if (toplevel->getPublicProperty(windows, core->internConstantString("supportsMenu")) == vm::kTrueAtom)
            menu = objectOf(toplevel->getPublicProperty(window->toAtom(), core->internConstantString("menu")));
    }
    if (menu && application->_menuPerformKeyEquivalent(menu, event)) {
        key->preventDefault();
        key->stopPropagation();
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeApplication__onKeyDownBubble(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (event && !static_cast<EventObject*>(event)->isDefaultPrevented())
        applicationOf(self)->performKeyEquivalent(event);
    return vm::kUndefinedAtom;
}

// Default applications need the platform's support, which the device does not give: every
// request ends before the extension is looked at.
vm::String* Bodies::NativeApplication_getDefaultApplication(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return nullptr;
}

int32_t Bodies::NativeApplication_isSetAsDefaultApplication(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeApplication_setAsDefaultApplication(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeApplication_removeAsDefaultApplication(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::NativeApplication_static_get_nativeApplication(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    player::PlayerToplevel* toplevel = toplevelOf(env);
    player::PlayerSystemServices* services = toplevel->systemServices();
    const int32_t sandbox = services ? services->sandboxType(toplevel->currentSecurityContext()) : -1;
    if (sandbox != player::PlayerSystemServices::kApplication && sandbox != player::PlayerSystemServices::kRuntime) {
        vm::ClassClosure* errorClass = toplevel->getClass(vm::kClassError);
        vm::Atom argv[3] = {errorClass->toAtom(),
                            env->core()->internConstantString("Only Application content can access the NativeApplication object.")->toAtom(),
                            env->core()->intToAtom(0)};
        vm::aotThrow(&frame, errorClass->construct(2, argv));
    }
    auto* classObject = static_cast<NativeApplicationClass*>(self);
    if (!classObject->instance()) {
        classObject->setInstance(construct(env, Block::ClassId::NativeApplication, {}));
        auto* core = static_cast<player::PlayerQvmCore*>(env->core());
        if (!core->applicationObject())
            core->setApplicationObject(classObject->instance());
        applicationOf(classObject->instance())->takeShellDescriptor();
        applicationOf(classObject->instance())->takeShellLaunchedFile();
    }
    return classObject->instance();
}

int32_t Bodies::NativeApplication_static_get_supportsMenu(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeApplication_static_get_supportsDockIcon(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeApplication_static_get_supportsSystemTrayIcon(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

// A listener of "invoke" or "browserInvoke" added late hears every earlier event of its type,
// after a zero-delay timer and without the other listeners hearing them again.
vm::Atom Bodies::NativeApplication_addEventListener(vm::VMObject* self, vm::String* type, vm::VMObject* listener, int32_t useCapture,
                                                    int32_t priority, int32_t useWeakReference, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    NativeApplicationObject* application = applicationOf(self);
    if (isInvokeType(core, type)) {
        vm::ArrayObject* queued = application->queuedEvents();
        std::vector<vm::Atom> copy;
        for (uint32_t i = 0, count = queued->getLengthProperty(); i < count; ++i)
            copy.push_back(queued->getUintProperty(i));
        vm::ArrayObject* events = vm::aotNewArray(&frame, int32_t(copy.size()), copy.data());
        vm::VMObject* timer = startTimer(self, 0, "onReplayTimer", env);
        const vm::Atom record[kReplayFields] = {timer->toAtom(), listener ? listener->toAtom() : vm::kNullObjectAtom,
                                                type->toAtom(), boolean(useCapture), core->intToAtom(priority),
                                                boolean(useWeakReference), events->toAtom()};
        vm::ArrayObject* replays = application->replays();
        replays->setUintProperty(replays->getLengthProperty(), vm::aotNewArray(&frame, kReplayFields, record)->toAtom());
    }
    // One idle check serves every "userIdle" listener.
    if (isType(core, type, "userIdle")) {
        if (application->presenceListeners == 0)
            application->setPresenceChangeTimer(
                startTimer(self, application->idleThreshold * 1000.0, "onCheckForPresenceChange", env, 0));
        ++application->presenceListeners;
    }
    application->addEventListener(type, listener, useCapture != 0, priority, useWeakReference != 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeApplication_removeEventListener(vm::VMObject* self, vm::String* type, vm::VMObject* listener,
                                                       int32_t useCapture, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    NativeApplicationObject* application = applicationOf(self);
    if (isType(env->core(), type, "userIdle")) {
        if (application->presenceListeners-- == 1) {
            callMethod(env, application->presenceChangeTimer(), "stop", {});
            application->setPresenceChangeTimer(nullptr);
        }
        if (application->presenceListeners < 0)
            application->presenceListeners = 0;
    }
    application->removeEventListener(type, listener, useCapture != 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeApplication_onCheckForPresenceChange(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    NativeApplicationObject* application = applicationOf(self);
    const int32_t threshold = application->idleThreshold;
    const NativeApplicationObject::PresenceCheck check =
        NativeApplicationObject::checkPresence(application->userIsIdle, application->get_timeSinceLastUserInput(), threshold);
    if (check.event != NativeApplicationObject::kNoPresenceEvent) {
        application->userIsIdle = check.event == NativeApplicationObject::kUserIdle;
        const char* type = application->userIsIdle ? "userIdle" : "userPresent";
        vm::VMObject* event = construct(env, Block::ClassId::Event, {core->internConstantString(type)->toAtom()});
        callMethod(env, self, "dispatchEvent", {event->toAtom()});
    }
    if (vm::VMObject* timer = application->presenceChangeTimer()) {
        const double delay = check.nextDelayMs < 0 ? threshold * 1000.0 : double(check.nextDelayMs);
        env->toplevel()->setPublicProperty(timer->toAtom(), core->internConstantString("delay"), core->doubleToAtom(delay));
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeApplication_onReplayTimer(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    NativeApplicationObject* application = applicationOf(self);
    vm::ArrayObject* replays = application->replays();
    vm::VMObject* record = nullptr;
    const vm::Atom timer = static_cast<EventObject*>(event)->targetAtom();
    for (uint32_t i = 0, count = replays->getLengthProperty(); i < count && !record; ++i) {
        vm::VMObject* candidate = objectOf(replays->getUintProperty(i));
        if (candidate && candidate->getUintProperty(kReplayTimer) == timer) {
            record = candidate;
            replays->setUintProperty(i, vm::kNullObjectAtom);
        }
    }
    if (!record)
        return vm::kUndefinedAtom;
    vm::VMObject* replayer = construct(env, Block::ClassId::EventDispatcher, {self->toAtom()});
    const vm::Atom type = record->getUintProperty(kReplayType);
    const vm::Atom listener = record->getUintProperty(kReplayListener);
    const vm::Atom capture = record->getUintProperty(kReplayCapture);
    callMethod(env, replayer, "addEventListener",
               {type, listener, capture, record->getUintProperty(kReplayPriority), record->getUintProperty(kReplayWeak)});
    vm::VMObject* events = objectOf(record->getUintProperty(kReplayEvents));
    for (uint32_t i = 0, count = events->getLengthProperty(); i < count; ++i) {
        application->inDispatchInvokeEvent = true;
        vm::TryFrame region(core);
        region.catchAction = vm::TryFrame::kPassOn;
        try {
            callMethod(env, replayer, "dispatchEvent", {events->getUintProperty(i)});
            region.leave();
        } catch (const vm::ScriptUnwind&) {
            region.beginCatch();
            application->inDispatchInvokeEvent = false;
            core->throwException(core->currentException);
        }
        application->inDispatchInvokeEvent = false;
    }
    callMethod(env, replayer, "removeEventListener", {type, listener, capture});
    return vm::kUndefinedAtom;
}

// "invoke" and "browserInvoke" events are kept for listeners added later.
int32_t Bodies::NativeApplication_dispatchEvent(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    NativeApplicationObject* application = applicationOf(self);
    if (event && !application->inDispatchInvokeEvent && isInvokeType(env->core(), static_cast<EventObject*>(event)->type())) {
        vm::ArrayObject* queued = application->queuedEvents();
        queued->setUintProperty(queued->getLengthProperty(), event->toAtom());
    }
    return PlayerApiFixtureEventsBodies::EventDispatcher_dispatchEvent(self, event, env);
}

int32_t Bodies::NativeApplication_get_idleThreshold(vm::VMObject* self, vm::MethodEnv*)
{
    return applicationOf(self)->idleThreshold;
}

vm::Atom Bodies::NativeApplication_set_idleThreshold(vm::VMObject* self, int32_t value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    NativeApplicationObject* application = applicationOf(self);
    if (!application->_isRootPlayer())
        return vm::kUndefinedAtom;
    if (value < kMinIdleThreshold || value > kMaxIdleThreshold)
        env->toplevel()->throwArgumentError(kInvalidParam);
    application->idleThreshold = value;
    return vm::kUndefinedAtom;
}

// A burst of reports gives one event, two seconds after the last one.
vm::Atom Bodies::NativeApplication_onNetworkChange(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    NativeApplicationObject* application = applicationOf(self);
    if (vm::VMObject* pending = application->networkChangeTimer()) {
        env->toplevel()->setPublicProperty(pending->toAtom(), env->core()->internConstantString("delay"),
                                           env->core()->doubleToAtom(kNetworkChangeDelayMs));
        return vm::kUndefinedAtom;
    }
    application->setNetworkChangeTimer(startTimer(self, kNetworkChangeDelayMs, "onNetworkChangeTimer", env));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeApplication_onNetworkChangeTimer(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    applicationOf(self)->setNetworkChangeTimer(nullptr);
    vm::VMCore* core = env->core();
    vm::VMObject* change = construct(env, Block::ClassId::Event, {core->internConstantString("networkChange")->toAtom()});
    callMethod(env, self, "dispatchEvent", {change->toAtom()});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SystemIdleMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::InvokeEventReason_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NotificationType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Icon_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::InteractiveIcon_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    runBaseConstructor(self, env);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::InteractiveIcon_get_bitmaps(vm::VMObject*, vm::MethodEnv* env)
{
    refuseAbstractIcon(env);
}

vm::Atom Bodies::InteractiveIcon_set_bitmaps(vm::VMObject*, vm::VMObject*, vm::MethodEnv* env)
{
    refuseAbstractIcon(env);
}

int32_t Bodies::InteractiveIcon_get_width(vm::VMObject*, vm::MethodEnv* env)
{
    refuseAbstractIcon(env);
}

int32_t Bodies::InteractiveIcon_get_height(vm::VMObject*, vm::MethodEnv* env)
{
    refuseAbstractIcon(env);
}

vm::Atom Bodies::DockIcon_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    runBaseConstructor(self, env);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::DockIcon_get_bitmaps(vm::VMObject*, vm::MethodEnv* env)
{
    return platformIconImages(env);
}

vm::Atom Bodies::DockIcon_set_bitmaps(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::DockIcon_get_width(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::DockIcon_get_height(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::DockIcon_get_menu(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::DockIcon_set_menu(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DockIcon_bounce(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindowIcon_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    runBaseConstructor(self, env);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::NativeWindowIcon_get_bitmaps(vm::VMObject* self, vm::MethodEnv* env)
{
    return Bodies::Icon_get_bitmaps(self, env);
}

vm::Atom Bodies::NativeWindowIcon_set_bitmaps(vm::VMObject* self, vm::VMObject* images, vm::MethodEnv* env)
{
    return Bodies::Icon_set_bitmaps(self, images, env);
}

int32_t Bodies::NativeWindowIcon_get_width(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindowIcon_get_height(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::SystemTrayIcon_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    runBaseConstructor(self, env);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::SystemTrayIcon_get_bitmaps(vm::VMObject*, vm::MethodEnv* env)
{
    return platformIconImages(env);
}

vm::Atom Bodies::SystemTrayIcon_set_bitmaps(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::SystemTrayIcon_get_width(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::SystemTrayIcon_get_height(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::SystemTrayIcon_get_menu(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::SystemTrayIcon_set_menu(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Updater_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::Updater_static_get_isSupported(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::Updater_update(vm::VMObject*, vm::VMObject*, vm::String*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* errorClass = toplevelOf(env)->getClass(vm::kClassIllegalOperationError);
    vm::Atom argv[3] = {errorClass->toAtom(), env->core()->internConstantString("This method is not supported in this profile.")->toAtom(),
                        env->core()->intToAtom(0)};
    vm::aotThrow(&frame, errorClass->construct(2, argv));
}

namespace {

constexpr const char* kReferencePrefix = "tarnyx:reference:";
constexpr const char* kSerializationPrefix = "tarnyx:serialization:";
constexpr const char* kFilePromiseListFormat = "tarnyx:file promise list";
constexpr int32_t kFirstCheckedVersion = 10;

// The standard formats the script half converts.
enum class StandardFormat { none, text, html, richText, url, bitmap, fileList, filePromiseList };

StandardFormat standardFormat(const std::string& format)
{
    if (format == "tarnyx:text")
        return StandardFormat::text;
    if (format == "tarnyx:html")
        return StandardFormat::html;
    if (format == "tarnyx:rtf")
        return StandardFormat::richText;
    if (format == "tarnyx:url")
        return StandardFormat::url;
    if (format == "tarnyx:bitmap")
        return StandardFormat::bitmap;
    if (format == "tarnyx:file list")
        return StandardFormat::fileList;
    if (format == kFilePromiseListFormat)
        return StandardFormat::filePromiseList;
    return StandardFormat::none;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool isSystemFormat(const std::string& format)
{
    return startsWith(format, "skellan:") || startsWith(format, "tarnyx:");
}

ClipboardObject* clipboardOf(vm::VMObject* self)
{
    return static_cast<ClipboardObject*>(self);
}

vm::String* textString(vm::MethodEnv* env, const std::string& text)
{
    return NetText::stringOf(env->core(), text);
}

// The script half's own errors carry their message and the id 0.
[[noreturn]] void throwMessage(vm::MethodEnv* env, int32_t classId, vm::String* message)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* errorClass = toplevelOf(env)->getClass(classId);
    vm::Atom argv[3] = {errorClass->toAtom(), message->toAtom(), env->core()->intToAtom(0)};
    vm::aotThrow(&frame, errorClass->construct(2, argv));
}

void checkAccess(vm::VMObject* self, vm::MethodEnv* env, bool read, bool write)
{
    ClipboardObject* clipboard = clipboardOf(self);
    if (!clipboard->get_alive())
        throwMessage(env, vm::kClassIllegalOperationError, env->core()->internConstantString("Attempt to access a dead clipboard"));
    if (read && !clipboard->get_canReadContents())
        throwMessage(env, vm::kClassSecurityError, env->core()->internConstantString("Reading from clipboard not permitted in this context"));
    if (write && !clipboard->get_canWriteContents())
        throwMessage(env, vm::kClassSecurityError, env->core()->internConstantString("Writing to clipboard not permitted in this context"));
}

bool isInstance(vm::MethodEnv* env, vm::Atom value, uint32_t classId)
{
    return !vm::atomIsNullOrUndefined(value) && env->toplevel()->atomIsType(value, toplevelOf(env)->playerClass(int32_t(classId))->instanceTraits());
}

vm::Atom coerceTo(vm::MethodEnv* env, vm::Atom value, vm::ClassClosure* type)
{
    return env->toplevel()->coerce(value, type->instanceTraits());
}

vm::VMObject* newArray(vm::MethodEnv* env)
{
    return static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray))->newArray(0);
}

// File lists enter the clipboard as the files' native paths.
void putFileList(vm::VMObject* self, vm::MethodEnv* env, vm::Atom value)
{
    vm::ArrayObject* files = vm::ArrayObject::fromAtom(coerceTo(env, value, env->toplevel()->getClass(vm::kClassArray)));
    auto* paths = static_cast<vm::ArrayObject*>(newArray(env));
    for (uint32_t i = 0, count = files ? files->getLength() : 0; i < count; ++i) {
        const vm::Atom file = files->getUintProperty(i);
        if (!isInstance(env, file, Block::ClassId::File) || !env->core()->atomToBoolean(file))
            throwMessage(env, vm::kClassTypeError, textString(env, "Data for file list format must be an array of Files"));
        paths->pushElement(ScriptCalls::getProperty(env, ScriptCalls::objectOf(file), "nativePath"));
    }
    clipboardOf(self)->nativePutFileList(paths);
}

// Every promise passes the checks before any is handed on, each in a wrapper of its own.
void putFilePromiseList(vm::VMObject* self, vm::MethodEnv* env, vm::Atom value)
{
    vm::ArrayObject* promises = vm::ArrayObject::fromAtom(coerceTo(env, value, env->toplevel()->getClass(vm::kClassArray)));
    auto* wrappers = static_cast<vm::ArrayObject*>(newArray(env));
    for (uint32_t i = 0, count = promises ? promises->getLength() : 0; i < count; ++i) {
        const vm::Atom promise = promises->getUintProperty(i);
        if (!env->core()->atomToBoolean(promise) || !isInstance(env, promise, Block::ClassId::IFilePromise))
            throwMessage(env, vm::kClassTypeError, textString(env, "Data for file promise list format must be an array of IFilePromises"));
        const vm::Atom path = ScriptCalls::getProperty(env, ScriptCalls::objectOf(promise), "relativePath");
        if (!isSafeFilePromisePath(vm::atomIsNullOrUndefined(path) ? nullptr : env->core()->atomToString(path)))
            throwMessage(env, vm::kClassArgumentError, textString(env, "Invalid relativePath"));
        wrappers->pushElement(construct(env, Block::ClassId::FilePromiseWrapper, {promise})->toAtom());
    }
    clipboardOf(self)->nativePutFilePromiseList(wrappers);
}

vm::Atom getFilePromiseList(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::ArrayObject* list = clipboardOf(self)->nativeGetFilePromiseList();
    auto* result = static_cast<vm::ArrayObject*>(newArray(env));
    for (uint32_t i = 0, count = list ? list->getLength() : 0; i < count; ++i) {
        const vm::Atom wrapper = list->getUintProperty(i);
        if (!env->core()->atomToBoolean(wrapper) || !isInstance(env, wrapper, Block::ClassId::FilePromiseWrapper))
            throwMessage(env, vm::kClassTypeError,
                         textString(env, "An unexpected error occurred while retrieving file promise clipboard data."));
        result->pushElement(ScriptCalls::getProperty(env, ScriptCalls::objectOf(wrapper), "filePromise"));
    }
    return result->toAtom();
}

vm::VMObject* asByteArray(vm::MethodEnv* env, vm::Atom value)
{
    player::PlayerToplevel* toplevel = toplevelOf(env);
    vm::Traits* type = toplevel->getClass(vm::kClassByteArray)->instanceTraits();
    return static_cast<vm::VMObject*>(vm::atomPointer(toplevel->coerce(value, type)));
}

void putSerialization(vm::VMObject* self, vm::MethodEnv* env, vm::String* format, vm::Atom data)
{
    vm::ClassClosure* type = toplevelOf(env)->getClass(vm::kClassByteArray);
    vm::Atom argv[1] = {type->toAtom()};
    auto* bytes = static_cast<vm::ByteArrayObject*>(vm::atomPointer(type->construct(0, argv)));
    bytes->writeObject(data);
    clipboardOf(self)->putByteArray(format, bytes);
}

vm::Atom getDeserialization(vm::VMObject* self, vm::String* format)
{
    auto* bytes = static_cast<vm::ByteArrayObject*>(clipboardOf(self)->getByteArray(format));
    if (!bytes)
        return vm::kNullObjectAtom;
    const vm::Atom value = bytes->readObject();
    return value == vm::kUndefinedAtom ? vm::kNullObjectAtom : value;
}

bool convertSkellanFormat(vm::VMObject* self, vm::MethodEnv* env, vm::String* format, vm::Atom data, bool serializable)
{
    ClipboardObject* clipboard = clipboardOf(self);
    const std::string name = NetText::utf8Of(format);
    if (isSystemFormat(name)) {
        switch (standardFormat(name)) {
        case StandardFormat::none:
            return false;
        case StandardFormat::text:
            clipboard->putString(env->core()->atomToStringOrNull(data));
            break;
        case StandardFormat::html:
            clipboard->putHTML(env->core()->atomToStringOrNull(data));
            break;
        case StandardFormat::richText:
            clipboard->putRTF(asByteArray(env, data));
            break;
        case StandardFormat::url:
            clipboard->putURL(env->core()->atomToStringOrNull(data));
            break;
        case StandardFormat::bitmap:
            clipboard->putBitmapData(ScriptCalls::objectOf(coerceTo(env, data, toplevelOf(env)->playerClass(Block::ClassId::BitmapData))));
            break;
        case StandardFormat::fileList:
            putFileList(self, env, data);
            break;
        case StandardFormat::filePromiseList:
            putFilePromiseList(self, env, data);
            break;
        }
        return true;
    }
    clipboard->putObjectReference(textString(env, kReferencePrefix + name), data);
    if (serializable)
        putSerialization(self, env, textString(env, kSerializationPrefix + name), data);
    return true;
}

vm::Atom convertNativeFormat(vm::VMObject* self, vm::MethodEnv* env, vm::String* format)
{
    ClipboardObject* clipboard = clipboardOf(self);
    const std::string name = NetText::utf8Of(format);
    auto orNull = [](auto* value) { return value ? value->toAtom() : vm::kNullObjectAtom; };
    switch (standardFormat(name)) {
    case StandardFormat::text:
        return orNull(clipboard->getString());
    case StandardFormat::html:
        return orNull(clipboard->getHTML());
    case StandardFormat::richText:
        return orNull(clipboard->getRTF());
    case StandardFormat::url:
        return orNull(clipboard->getURL());
    case StandardFormat::bitmap:
        return orNull(clipboard->getBitmapData());
    case StandardFormat::fileList:
        return orNull(clipboard->getFileList());
    case StandardFormat::filePromiseList:
        return getFilePromiseList(self, env);
    case StandardFormat::none:
        break;
    }
    const bool reference = startsWith(name, kReferencePrefix);
    const bool serialization = startsWith(name, kSerializationPrefix);
    if (reference)
        return clipboard->getObjectReference(format);
    if (serialization)
        return getDeserialization(self, format);
    return vm::kNullObjectAtom;
}

} // namespace

vm::Atom Bodies::Clipboard_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ClipboardFormats_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ClipboardTransferMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::Clipboard_setData(vm::VMObject* self, vm::String* format, vm::Atom data, int32_t serializable, vm::MethodEnv* env)
{
    ClipboardObject* clipboard = clipboardOf(self);
    if (!format || vm::atomIsNullOrUndefined(data)) {
        if (clipboard->get_swfVersion() >= kFirstCheckedVersion)
            toplevelOf(env)->checkNullArgument(nullptr, format ? "data" : "format");
        if (!format)
            return 0;
    }
    if (NetText::utf8Of(format) == kFilePromiseListFormat && !clipboard->get_supportsFilePromise())
        return 0;
    checkAccess(self, env, false, true);
    return convertSkellanFormat(self, env, format, data, serializable != 0);
}

int32_t Bodies::Clipboard_setDataHandler(vm::VMObject* self, vm::String* format, vm::VMObject* handler, int32_t serializable,
                                         vm::MethodEnv* env)
{
    ClipboardObject* clipboard = clipboardOf(self);
    if (clipboard->get_swfVersion() >= kFirstCheckedVersion) {
        toplevelOf(env)->checkNullArgument(format, "format");
        toplevelOf(env)->checkNullArgument(handler, "handler");
    }
    const std::string name = NetText::utf8Of(format);
    if (name == kFilePromiseListFormat && !clipboard->get_supportsFilePromise())
        return 0;
    checkAccess(self, env, false, true);
    // Runs as a handler's own setData: what the handler gives is stored in every form again.
    auto store = [self, env, format, serializable](vm::Atom data) { Clipboard_setData(self, format, data, serializable, env); };
    const vm::Atom keep = format ? format->toAtom() : vm::kNullObjectAtom;
    if (isSystemFormat(name)) {
        if (standardFormat(name) == StandardFormat::none)
            return 0;
        clipboard->setStoringHandler(format, handler, store, keep);
        return 1;
    }
    clipboard->setStoringHandler(textString(env, kReferencePrefix + name), handler, store, keep);
    if (serializable)
        clipboard->setStoringHandler(textString(env, kSerializationPrefix + name), handler, store, keep);
    return 1;
}

vm::Atom Bodies::Clipboard_getData(vm::VMObject* self, vm::String* format, vm::String* transferMode, vm::MethodEnv* env)
{
    checkAccess(self, env, true, false);
    vm::VMCore* core = env->core();
    const vm::Atom result = convertNativeFormat(self, env, format);
    if (core->atomToBoolean(result))
        return result;
    const std::string name = NetText::utf8Of(format);
    auto original = [&] { return convertNativeFormat(self, env, textString(env, kReferencePrefix + name)); };
    auto clone = [&] { return convertNativeFormat(self, env, textString(env, kSerializationPrefix + name)); };
    const std::string mode = transferMode ? NetText::utf8Of(transferMode) : "null";
    if (mode == "originalPreferred") {
        const vm::Atom value = original();
        return vm::atomIsNullOrUndefined(value) ? clone() : value;
    }
    if (mode == "originalOnly")
        return original();
    if (mode == "clonePreferred") {
        const vm::Atom value = clone();
        return vm::atomIsNullOrUndefined(value) ? original() : value;
    }
    if (mode == "cloneOnly")
        return clone();
    throwMessage(env, vm::kClassError, textString(env, "Illegal value for transferMode: " + mode));
}

int32_t Bodies::Clipboard_hasFormat(vm::VMObject* self, vm::String* format, vm::MethodEnv* env)
{
    checkAccess(self, env, false, false);
    vm::ArrayObject* formats = clipboardOf(self)->get_formats();
    const std::string name = NetText::utf8Of(format);
    for (uint32_t i = 0; i < formats->getLength(); ++i)
        if (NetText::utf8Of(env->core()->atomToStringOrNull(formats->getUintProperty(i))) == name)
            return 1;
    return 0;
}

namespace {

// The allowed effects by their three bits: copy 1, move 2, link 4.
constexpr const char* kDropEffectNames[] = {"none", "copy", "move", "copyMove", "link", "copyLink", "linkMove", "all"};
constexpr int32_t kNullReference = 1009;

struct MimeFormat {
    const char* type;
    const char* format;
};
constexpr MimeFormat kMimeFormats[] = {{"text/plain", "tarnyx:text"},
                                       {"text/html", "tarnyx:html"},
                                       {"text/uri-list", "tarnyx:url"},
                                       {"image/x-vnd.quorvel.tarnyx.bitmap", "tarnyx:bitmap"},
                                       {"application/x-vnd.quorvel.tarnyx.file-list", "tarnyx:file list"}};

// A MIME type's clipboard format, or the name itself; the reverse map with `toType`.
vm::String* mapName(vm::MethodEnv* env, vm::String* name, bool toType)
{
    if (!name)
        return nullptr;
    const std::string text = NetText::utf8Of(name);
    for (const MimeFormat& pair : kMimeFormats)
        if (text == (toType ? pair.format : pair.type))
            return env->core()->internConstantString(toType ? pair.type : pair.format);
    return name;
}

bool flag(vm::MethodEnv* env, vm::VMObject* object, const char* name)
{
    return env->core()->atomToBoolean(ScriptCalls::getProperty(env, object, name));
}

vm::Atom callOn(vm::MethodEnv* env, vm::VMObject* receiver, const char* name, std::initializer_list<vm::Atom> arguments)
{
    return callMethod(env, receiver, name, arguments);
}

bool isString(vm::Atom value)
{
    return vm::atomKind(value) == vm::kStringTag && !vm::atomIsNull(value);
}

[[noreturn]] void throwTypeMessage(vm::MethodEnv* env, const std::string& message)
{
    throwMessage(env, vm::kClassTypeError, textString(env, message));
}

bool isWordUnit(uint32_t unit)
{
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9') || unit == '_';
}

vm::VMObject* clipboardBehind(vm::VMObject* self)
{
    return ScriptCalls::objectOf(ScriptCalls::slot(self, "_clipboard"));
}

} // namespace

vm::String* Bodies::NativeDragOptions_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto word = [&](const char* name) { return flag(env, self, name) ? "true" : "false"; };
    return textString(env, std::string("[NativeDragOptions allowCopy=") + word("allowCopy") + ",allowMove=" + word("allowMove") +
                               ",allowLink=" + word("allowLink") + "]");
}

vm::Atom Bodies::JSClipboard_construct(vm::VMObject* self, int32_t writable, int32_t forDragging, vm::VMObject* clipboard,
                                       vm::VMObject* dragOptions, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    ScriptCalls::setSlot(self, "_writable", boolean(writable));
    ScriptCalls::setSlot(self, "_forDragging", boolean(forDragging));
    if (!clipboard)
        clipboard = construct(env, Block::ClassId::Clipboard, {});
    ScriptCalls::setSlot(self, "_clipboard", clipboard->toAtom());
    if (!forDragging)
        return vm::kUndefinedAtom;
    if (!dragOptions)
        dragOptions = construct(env, Block::ClassId::NativeDragOptions, {});
    ScriptCalls::setSlot(self, "_dragOptions", dragOptions->toAtom());
    const vm::Atom actions = toplevelOf(env)->playerClass(Block::ClassId::NativeDragActions)->toAtom();
    ScriptCalls::setSlot(self, "_dropAction", env->toplevel()->getPublicProperty(actions, env->core()->internConstantString("NONE")));
    return vm::kUndefinedAtom;
}

// The plain field accessors are written out: each generated one keeps a property cache per thread.
vm::VMObject* Bodies::JSClipboard_get_clipboard(vm::VMObject* self, vm::MethodEnv*)
{
    return clipboardBehind(self);
}

vm::VMObject* Bodies::JSClipboard_get_dragOptions(vm::VMObject* self, vm::MethodEnv*)
{
    return ScriptCalls::objectOf(ScriptCalls::slot(self, "_dragOptions"));
}

vm::Atom Bodies::JSClipboard_set_dragOptions(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptCalls::setSlot(self, "_dragOptions", value ? value->toAtom() : vm::kNullObjectAtom);
    return vm::kUndefinedAtom;
}

int32_t Bodies::JSClipboard_get_propagationStopped(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToBoolean(ScriptCalls::slot(self, "_propagationStopped"));
}

vm::Atom Bodies::JSClipboard_set_propagationStopped(vm::VMObject* self, int32_t value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptCalls::setSlot(self, "_propagationStopped", boolean(value));
    return vm::kUndefinedAtom;
}

vm::String* Bodies::JSClipboard_get_dropEffect(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToStringOrNull(ScriptCalls::slot(self, "_dropAction"));
}

vm::Atom Bodies::JSClipboard_set_dropEffect(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!env->core()->atomToBoolean(ScriptCalls::slot(self, "_forDragging")) || !value)
        return vm::kUndefinedAtom;
    const std::string effect = NetText::utf8Of(value);
    if (effect == "copy" || effect == "move" || effect == "link" || effect == "none")
        ScriptCalls::setSlot(self, "_dropAction", value->toAtom());
    return vm::kUndefinedAtom;
}

vm::String* Bodies::JSClipboard_get_effectAllowed(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* options = ScriptCalls::objectOf(ScriptCalls::slot(self, "_dragOptions"));
    if (!options)
        return env->core()->internConstantString("all");
    const int index = (flag(env, options, "allowCopy") ? 1 : 0) + (flag(env, options, "allowMove") ? 2 : 0) +
                      (flag(env, options, "allowLink") ? 4 : 0);
    return env->core()->internConstantString(kDropEffectNames[index]);
}

vm::Atom Bodies::JSClipboard_set_effectAllowed(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!env->core()->atomToBoolean(ScriptCalls::slot(self, "_writable")) || !value)
        return vm::kUndefinedAtom;
    const std::string effect = NetText::utf8Of(value);
    int index = -1;
    for (int i = 0; i < 8; ++i)
        if (effect == kDropEffectNames[i])
            index = i;
    if (index < 0)
        return vm::kUndefinedAtom;
    vm::VMObject* options = ScriptCalls::objectOf(ScriptCalls::slot(self, "_dragOptions"));
    if (!options)
        env->toplevel()->throwTypeError(kNullReference);
    ScriptCalls::setProperty(env, options, "allowCopy", boolean(index & 1));
    ScriptCalls::setProperty(env, options, "allowMove", boolean(index & 2));
    ScriptCalls::setProperty(env, options, "allowLink", boolean(index & 4));
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::JSClipboard_get_types(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* formats = ScriptCalls::objectOf(ScriptCalls::getProperty(env, clipboardBehind(self), "formats"));
    vm::ArrayObject* types = static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray))->newArray(0);
    for (uint32_t i = 0, count = formats ? formats->getLengthProperty() : 0; i < count; ++i) {
        vm::String* format = env->core()->atomToStringOrNull(formats->getUintProperty(i));
        vm::String* type = mapName(env, format, true);
        types->pushElement(type ? type->toAtom() : vm::kNullStringAtom);
    }
    return types;
}

vm::Atom Bodies::JSClipboard_getData(vm::VMObject* self, vm::String* type, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::String* format = mapName(env, type, false);
    return callOn(env, clipboardBehind(self), "getData",
                  {format ? format->toAtom() : vm::kNullStringAtom, env->core()->internConstantString("originalPreferred")->toAtom()});
}

int32_t Bodies::JSClipboard_setData(vm::VMObject* self, vm::String* type, vm::Atom data, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    if (!core->atomToBoolean(ScriptCalls::slot(self, "_writable")))
        return 0;
    vm::VMObject* clipboard = clipboardBehind(self);
    auto store = [&](vm::String* format, vm::Atom value) {
        return int32_t(core->atomToBoolean(
            callOn(env, clipboard, "setData", {format ? format->toAtom() : vm::kNullStringAtom, value, vm::kTrueAtom})));
    };
    const std::string name = type ? NetText::utf8Of(type) : std::string();
    vm::String* format = mapName(env, type, false);
    if (type && (name == "text/plain" || name == "text/html" || name == "text/uri-list")) {
        if (!isString(data))
            throwTypeMessage(env, "Data for " + name + " must be of type String");
        if (name != "text/uri-list")
            return store(format, data);
        vm::ArrayObject* uris = vm::ArrayObject::fromAtom(
            JSClipboard_static_urisFromURIList(nullptr, core->atomToString(data), env)->toAtom());
        if (uris->getLengthProperty() != 1)
            return 0;
        return store(format, uris->getUintProperty(0));
    }
    if (type && name == "image/x-vnd.quorvel.tarnyx.bitmap") {
        if (!isInstance(env, data, Block::ClassId::BitmapData))
            throwTypeMessage(env, "Data for " + name + " must be of type skellan.display.BitmapData");
        return store(format, data);
    }
    if (type && name == "application/x-vnd.quorvel.tarnyx.file-list") {
        const std::string refusal = "Data for " + name + " must be an array containing objects of type skellan.filesystem.File";
        vm::VMObject* given = ScriptCalls::objectOf(data);
        vm::String* lengthName = core->internConstantString("length");
        const bool isArray = isInstance(env, data, vm::kClassArray);
        if (!given || (!isArray && !given->hasAtomProperty(lengthName->toAtom())))
            throwTypeMessage(env, refusal);
        vm::VMObject* files = given;
        if (!isArray) {
            vm::ArrayObject* copy = static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray))->newArray(0);
            const double length = core->atomToNumber(env->toplevel()->getPublicProperty(given->toAtom(), lengthName));
            for (uint32_t i = 0; i < length; ++i)
                copy->pushElement(given->getUintProperty(i));
            files = copy;
        }
        for (uint32_t i = 0, count = files->getLengthProperty(); i < count; ++i)
            if (!isInstance(env, files->getUintProperty(i), Block::ClassId::File))
                throwTypeMessage(env, refusal);
        return store(format, files->toAtom());
    }
    return store(type, data);
}

vm::Atom Bodies::JSClipboard_clearData(vm::VMObject* self, vm::String* type, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!env->core()->atomToBoolean(ScriptCalls::slot(self, "_writable")))
        return vm::kUndefinedAtom;
    vm::String* format = mapName(env, type, false);
    callOn(env, clipboardBehind(self), "clearData", {format ? format->toAtom() : vm::kNullStringAtom});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::JSClipboard_clearAllData(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    callOn(env, clipboardBehind(self), "clear", {});
    return vm::kUndefinedAtom;
}

// Lines split where a line feed (after an optional carriage return) stands between two word
// characters; a first line that begins with '#' is a comment.
vm::VMObject* Bodies::JSClipboard_static_urisFromURIList(vm::VMObject*, vm::String* list, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!list)
        env->toplevel()->throwTypeError(kNullReference);
    vm::ArrayObject* uris = static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray))->newArray(0);
    const int32_t length = list->length();
    int32_t lineStart = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (list->charAt(i) != '\n')
            continue;
        const int32_t breakStart = i > 0 && list->charAt(i - 1) == '\r' ? i - 1 : i;
        if (breakStart == 0 || !isWordUnit(list->charAt(breakStart - 1)) || i + 1 >= length || !isWordUnit(list->charAt(i + 1)))
            continue;
        uris->pushElement(list->substring(lineStart, breakStart)->toAtom());
        lineStart = i + 1;
    }
    uris->pushElement(list->substring(lineStart, length)->toAtom());
    vm::String* first = env->core()->atomToString(uris->getUintProperty(0));
    if (first->length() > 0 && first->charAt(0) == '#') {
        vm::Atom none[1] = {uris->toAtom()};
        env->toplevel()->callValue(env->toplevel()->getPublicProperty(uris->toAtom(), env->core()->internConstantString("shift")), 0, none);
    }
    return uris;
}

namespace {

// The data source's events the wrapper forwards, with the handler each goes to.
struct ForwardedEvent {
    const char* type;
    const char* handler;
};
constexpr ForwardedEvent kForwardedEvents[] = {
    {"open", "onDataSourceEvent"},         {"close", "onDataSourceEvent"},     {"complete", "onDataSourceEvent"},
    {"progress", "onDataSourceProgress"},  {"socketData", "onDataSourceProgress"}, {"ioError", "onDataSourceIOError"},
    {"securityError", "onDataSourceSecurityError"}, {"httpStatus", "onHTTPStatus"}, {"httpResponseStatus", "onHTTPStatus"}};

vm::VMObject* wrappedPromise(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::VMObject* promise = ScriptCalls::objectOf(ScriptCalls::slot(self, "_filePromise"));
    if (!promise)
        env->toplevel()->throwTypeError(kNullReference);
    return promise;
}

bool promiseIsAsync(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToBoolean(ScriptCalls::getProperty(env, wrappedPromise(self, env), "isAsync"));
}

vm::VMObject* requiredEvent(vm::VMObject* event, vm::MethodEnv* env)
{
    if (!event)
        env->toplevel()->throwTypeError(kNullReference);
    return event;
}

// The listeners are made once and kept, so that removing them names the same closures.
vm::ArrayObject* forwardingListeners(vm::VMObject* self, vm::MethodEnv* env)
{
    if (vm::ArrayObject* kept = vm::ArrayObject::fromAtom(ScriptCalls::slot(self, "_listeners")))
        return kept;
    auto* listeners = static_cast<vm::ArrayObject*>(newArray(env));
    for (const ForwardedEvent& event : kForwardedEvents)
        listeners->pushElement(boundMethod(self, event.handler, env)->toAtom());
    ScriptCalls::setSlot(self, "_listeners", listeners->toAtom());
    return listeners;
}

void forwardEvents(vm::VMObject* self, vm::VMObject* dispatcher, const char* method, vm::MethodEnv* env)
{
    if (!dispatcher)
        return;
    vm::ArrayObject* listeners = forwardingListeners(self, env);
    for (uint32_t i = 0; i < std::size(kForwardedEvents); ++i)
        callMethod(env, dispatcher, method, {env->core()->internConstantString(kForwardedEvents[i].type)->toAtom(), listeners->getUintProperty(i)});
}

} // namespace

vm::Atom Bodies::FilePromiseWrapper_construct(vm::VMObject* self, vm::VMObject* filePromise, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    ScriptCalls::setSlot(self, "_filePromise", filePromise ? filePromise->toAtom() : vm::kNullObjectAtom);
    return FilePromiseWrapper_nativeInitMethodClosures(self, boundMethod(self, "open", env), boundMethod(self, "close", env),
                                                       boundMethod(self, "reportError", env), boundMethod(self, "relativePath", env),
                                                       boundMethod(self, "isAsync", env), env);
}

vm::Atom Bodies::FilePromiseWrapper_nativeInitMethodClosures(vm::VMObject* self, vm::VMObject* open, vm::VMObject* close,
                                                             vm::VMObject* reportError, vm::VMObject* relativePath,
                                                             vm::VMObject* isAsync, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* closures = static_cast<vm::ArrayObject*>(newArray(env));
    for (vm::VMObject* closure : {open, close, reportError, relativePath, isAsync})
        closures->pushElement(closure ? closure->toAtom() : vm::kNullObjectAtom);
    ScriptCalls::setSlot(self, "_closures", closures->toAtom());
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::FilePromiseWrapper_get_filePromise(vm::VMObject* self, vm::MethodEnv*)
{
    return ScriptCalls::objectOf(ScriptCalls::slot(self, "_filePromise"));
}

vm::String* Bodies::FilePromiseWrapper_relativePath(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom path = ScriptCalls::getProperty(env, wrappedPromise(self, env), "relativePath");
    return vm::atomIsNullOrUndefined(path) ? nullptr : env->core()->atomToString(path);
}

int32_t Bodies::FilePromiseWrapper_isAsync(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return promiseIsAsync(self, env);
}

vm::Atom Bodies::FilePromiseWrapper_reportError(vm::VMObject* self, vm::VMObject* e, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    callMethod(env, wrappedPromise(self, env), "reportError", {e ? e->toAtom() : vm::kNullObjectAtom});
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::FilePromiseWrapper_open(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom source = callMethod(env, wrappedPromise(self, env), "open", {});
    ScriptCalls::setSlot(self, "_dataSource", source);
    if (promiseIsAsync(self, env)) {
        vm::ClassClosure* dispatchers = toplevelOf(env)->playerClass(Block::ClassId::IEventDispatcher);
        FilePromiseWrapper_registerEventHandlers(self, ScriptCalls::objectOf(coerceTo(env, source, dispatchers)), env);
    }
    return ScriptCalls::objectOf(source);
}

vm::Atom Bodies::FilePromiseWrapper_close(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (promiseIsAsync(self, env)) {
        const vm::Atom source = ScriptCalls::slot(self, "_dataSource");
        vm::VMObject* dispatcher = isInstance(env, source, Block::ClassId::IEventDispatcher) ? ScriptCalls::objectOf(source) : nullptr;
        FilePromiseWrapper_unregisterEventHandlers(self, dispatcher, env);
    }
    callMethod(env, wrappedPromise(self, env), "close", {});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FilePromiseWrapper_registerEventHandlers(vm::VMObject* self, vm::VMObject* dispatcher, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    forwardEvents(self, dispatcher, "addEventListener", env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FilePromiseWrapper_unregisterEventHandlers(vm::VMObject* self, vm::VMObject* dispatcher, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    forwardEvents(self, dispatcher, "removeEventListener", env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FilePromiseWrapper_onDataSourceEvent(vm::VMObject* self, vm::VMObject* e, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom type = ScriptCalls::getProperty(env, requiredEvent(e, env), "type");
    return FilePromiseWrapper_nativeOnDataSourceEvent(self, env->core()->atomToStringOrNull(type), env);
}

vm::Atom Bodies::FilePromiseWrapper_onDataSourceProgress(vm::VMObject* self, vm::VMObject* e, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    requiredEvent(e, env);
    return FilePromiseWrapper_nativeOnDataSourceProgress(self, core->atomToInt32(ScriptCalls::getProperty(env, e, "bytesLoaded")),
                                                         core->atomToInt32(ScriptCalls::getProperty(env, e, "bytesTotal")), env);
}

vm::Atom Bodies::FilePromiseWrapper_onDataSourceIOError(vm::VMObject* self, vm::VMObject* e, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    requiredEvent(e, env);
    return FilePromiseWrapper_nativeOnDataSourceIOError(self, env->core()->atomToStringOrNull(ScriptCalls::getProperty(env, e, "text")),
                                                        env->core()->atomToInt32(ScriptCalls::getProperty(env, e, "errorID")), env);
}

vm::Atom Bodies::FilePromiseWrapper_onDataSourceSecurityError(vm::VMObject* self, vm::VMObject* e, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    requiredEvent(e, env);
    return FilePromiseWrapper_nativeOnDataSourceSecurityError(
        self, env->core()->atomToStringOrNull(ScriptCalls::getProperty(env, e, "text")),
        env->core()->atomToInt32(ScriptCalls::getProperty(env, e, "errorID")), env);
}

vm::Atom Bodies::FilePromiseWrapper_onHTTPStatus(vm::VMObject* self, vm::VMObject* e, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    requiredEvent(e, env);
    return FilePromiseWrapper_nativeOnHTTPStatus(self, env->core()->atomToInt32(ScriptCalls::getProperty(env, e, "status")), env);
}

vm::Atom Bodies::Desktop_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = toplevelOf(env)->playerClass(Block::ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::IFilePromise, {});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::NativeApplication, {object, dispatcher});
    vm::ClassClosure* icon = vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::Icon, {object, dispatcher});
    vm::ClassClosure* interactive = vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::InteractiveIcon, {object, dispatcher, icon});
    for (uint32_t id : {Block::ClassId::DockIcon, Block::ClassId::NativeWindowIcon, Block::ClassId::SystemTrayIcon})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, dispatcher, icon, interactive});
    for (uint32_t id : {Block::ClassId::SystemIdleMode, Block::ClassId::InvokeEventReason, Block::ClassId::NotificationType,
                        Block::ClassId::Updater, Block::ClassId::Clipboard, Block::ClassId::ClipboardFormats,
                        Block::ClassId::ClipboardTransferMode, Block::ClassId::NativeProcessStartupInfo, Block::ClassId::InboundPipe,
                        Block::ClassId::OutboundPipe, Block::ClassId::NativeDragActions, Block::ClassId::NativeDragOptions,
                        Block::ClassId::NativeDragManager, Block::ClassId::JSClipboard, Block::ClassId::FilePromiseWrapper})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::NativeProcess, {object, dispatcher});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureDesktop

namespace api::playerApiFixtureDesktop {

namespace {

constexpr int32_t kProcessRunning = 3213;
constexpr int32_t kInvalidExecutable = 3214;
constexpr int32_t kInvalidWorkingDirectory = 3215;

bool isValidDirectory(vm::VMObject* file)
{
    auto* directory = static_cast<FileObject*>(file);
    return directory->get_exists() && directory->get_isDirectory();
}

bool isValidExecutable(vm::VMObject* file, vm::MethodEnv* env)
{
    auto* processClass = static_cast<NativeProcessClass*>(toplevelOf(env)->playerClass(int32_t(Block::ClassId::NativeProcess)));
    return processClass->isValidExecutable(file);
}

} // namespace

vm::Atom Bodies::NativeProcessStartupInfo_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    vm::Toplevel* toplevel = env->toplevel();
    auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
    ScriptCalls::setSlot(self, "_args", vectors->newVectorOf(toplevel->getClass(vm::kClassString), 0)->toAtom());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeProcessStartupInfo_set_executable(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!value || !isValidExecutable(value, env))
        env->toplevel()->throwArgumentError(kInvalidExecutable);
    ScriptCalls::setSlot(self, "_executable", value->toAtom());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeProcessStartupInfo_set_workingDirectory(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (value && !isValidDirectory(value))
        env->toplevel()->throwArgumentError(kInvalidWorkingDirectory);
    ScriptCalls::setSlot(self, "_workingDirectory", value ? value->toAtom() : vm::kNullObjectAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::InboundPipe_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::OutboundPipe_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeProcess_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<NativeProcessObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

int32_t Bodies::NativeProcess_static_get_isSupported(vm::VMObject*, vm::MethodEnv*)
{
    return 1;
}

// The checks run in this order, so a running process is reported before a bad description.
vm::Atom Bodies::NativeProcess_start(vm::VMObject* self, vm::VMObject* info, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    auto* process = static_cast<NativeProcessObject*>(self);
    if (process->get_running())
        toplevel->throwError(vm::kClassIllegalOperationError, kProcessRunning);
    if (!info)
        toplevel->throwTypeError(1009);
    vm::VMObject* executable = ScriptCalls::objectOf(ScriptCalls::getProperty(env, info, "executable"));
    if (!executable || !isValidExecutable(executable, env))
        toplevel->throwArgumentError(kInvalidExecutable);
    vm::String* directoryPath = env->core()->internStringLatin1("");
    if (vm::VMObject* directory = ScriptCalls::objectOf(ScriptCalls::getProperty(env, info, "workingDirectory"))) {
        if (!isValidDirectory(directory))
            toplevel->throwArgumentError(kInvalidWorkingDirectory);
        directoryPath = static_cast<FileObject*>(directory)->get_nativePath();
    }
    vm::VMObject* arguments = ScriptCalls::objectOf(ScriptCalls::getProperty(env, info, "arguments"));
    process->internalStart(static_cast<FileObject*>(executable)->get_nativePath(), arguments, directoryPath);
    return vm::kUndefinedAtom;
}

// Quotes for display or for a command line the caller builds itself; start never uses it.
vm::String* Bodies::NativeProcess_escapeArgumentIfNeeded(vm::VMObject*, vm::String* argument, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!argument)
        env->toplevel()->throwTypeError(1009);
    const std::string text = NetText::utf8Of(argument);
    std::string escaped;
    for (const char c : text) {
        if (c == '"')
            escaped += '\\';
        escaped += c;
    }
    if (escaped.find(' ') != std::string::npos)
        escaped = '"' + escaped + '"';
    return NetText::stringOf(env->core(), escaped);
}

} // namespace api::playerApiFixtureDesktop
