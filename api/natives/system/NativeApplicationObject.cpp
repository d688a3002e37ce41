#include "api/natives/system/NativeApplicationObject.h"

#include "api/natives/events/EventObject.h"
#include "api/natives/storage/FileObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/ScriptApiServices.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "platform/host/core/Clock.h"

#include "vm/core/Exception.h"
#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

constexpr int32_t kApplicationSandboxOnly = 3205;

vm::String* utf8String(vm::VMCore* core, const std::string& text)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

} // namespace

NativeApplicationObject::NativeApplicationObject(vm::VTable* vtable, vm::VMObject* delegate)
    : EventDispatcherObject(vtable, delegate)
{
}

NativeApplicationObject::~NativeApplicationObject()
{
    gc::RCObject::clearSlot(&queuedEvents_);
    gc::RCObject::clearSlot(&replays_);
    gc::RCObject::clearSlot(&networkChangeTimer_);
    gc::RCObject::clearSlot(&presenceChangeTimer_);
    gc::RCObject::clearSlot(&closures_);
    gc::RCObject::clearSlot(&applicationDescriptor_);
    gc::RCObject::clearSlot(&launchedFile_);
}

void NativeApplicationObject::setApplicationDescriptor(const std::string& text, const std::string& version)
{
    vm::ClassClosure* xmlClass = toplevel()->getClass(vm::kClassXML);
    vm::String* source = core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    vm::Atom argv[] = {xmlClass->toAtom(), source->toAtom()};
    const vm::Atom descriptor = xmlClass->construct(1, argv);
    gc::GC::writeBarrierRC(collector(), this, &applicationDescriptor_, static_cast<vm::VMObject*>(vm::atomPointer(descriptor)));
    applicationVersion_ = version;
}

void NativeApplicationObject::takeShellDescriptor()
{
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    std::string text;
    std::string version;
    if (!services || !services->applicationDescriptor(text, version))
        return;
    vm::TryFrame region(core());
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        setApplicationDescriptor(text, version);
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
    }
}

void NativeApplicationObject::setLaunchedFile(vm::VMObject* file)
{
    gc::GC::writeBarrierRC(collector(), this, &launchedFile_, file);
}

void NativeApplicationObject::takeShellLaunchedFile()
{
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    const std::string path = services ? services->launchedFilePath() : std::string();
    if (!path.empty())
        setLaunchedFile(FileObject::create(playerToplevel(), path));
}

bool NativeApplicationObject::editCommand(int32_t code)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    player::PlayerSystemServices* services = toplevel->systemServices();
    return toplevel->isPrimordialPlayer() && services && services->performEditCommand(code);
}

vm::String* NativeApplicationObject::get_systemIdleMode()
{
    player::PlayerToplevel* toplevel = playerToplevel();
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!services || services->sandboxType(toplevel->currentSecurityContext()) != player::PlayerSystemServices::kApplication)
        toplevel->throwError(vm::kClassSecurityError, kApplicationSandboxOnly);
    const bool awake = playerCore()->player().systemIdleMode == kKeepAwake;
    return core()->internConstantString(awake ? "keepAwake" : "normal");
}

void NativeApplicationObject::set_systemIdleMode(vm::String* mode)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    if (!toplevel->isPrimordialPlayer())
        return;
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!services || services->sandboxType(toplevel->currentSecurityContext()) != player::PlayerSystemServices::kApplication)
        toplevel->throwError(vm::kClassSecurityError, kApplicationSandboxOnly);
    static const player::PlayerToplevel::EnumRow kModes[] = {{"normal", kNormal}, {"keepAwake", kKeepAwake}, {nullptr, 0}};
    toplevel->checkNullArgument(mode, "idleMode");
    const int32_t value = toplevel->enumFromString(kModes, "systemIdleMode", mode);
    player::CorePlayer& player = playerCore()->player();
    player.systemIdleMode = value;
    player.applySystemIdleMode();
}

vm::String* NativeApplicationObject::get_applicationID()
{
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    const std::string id = services ? services->applicationId() : std::string();
    if (id.empty())
        playerCore()->api().traceLine("Error #2044: missing appId");
    return utf8String(core(), id);
}

vm::String* NativeApplicationObject::get_publisherID()
{
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    return utf8String(core(), services ? services->publisherId() : std::string());
}

bool NativeApplicationObject::_isRootPlayer()
{
    return playerToplevel()->isPrimordialPlayer();
}

void NativeApplicationObject::exit(int32_t)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    if (!toplevel->isPrimordialPlayer())
        toplevel->terminateWorker();
}

vm::String* NativeApplicationObject::get_runtimeVersion()
{
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    return utf8String(core(), services ? services->runtimeVersion() : std::string());
}

uint32_t NativeApplicationObject::get_runtimePatchLevel()
{
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    return services ? services->runtimePatchLevel() : 0;
}

bool NativeApplicationObject::get_executeInBackground()
{
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    return services && services->executeInBackground();
}

void NativeApplicationObject::set_executeInBackground(bool execute)
{
    if (player::PlayerSystemServices* services = playerToplevel()->systemServices())
        services->setExecuteInBackground(execute);
}

bool NativeApplicationObject::_menuPerformKeyEquivalent(vm::VMObject* menu, vm::VMObject* event)
{
    if (!closures_)
        return false;
    player::PlayerQvmCore* core = playerCore();
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        vm::Atom argv[4] = {vm::kNullObjectAtom, menu ? menu->toAtom() : vm::kNullObjectAtom,
                            event ? event->toAtom() : vm::kNullObjectAtom, core->intToAtom(-1)};
        const vm::Atom handled = closures_->call(3, argv);
        region.leave();
        return handled != vm::kFalseAtom;
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        return false;
    }
}

int32_t NativeApplicationObject::_timeSinceLastMouseOrKeyboardEvent()
{
    const double nowSeconds = double(platform::host::Clock::current().wallNanoseconds()) / 1e9;
    return int32_t(nowSeconds - lastInputSeconds);
}

std::string NativeApplicationObject::storagePath()
{
    if (storagePath_.empty()) {
        player::PlayerSystemServices* services = playerToplevel()->systemServices();
        if (services)
            storagePath_ = services->applicationStorageDirectory();
    }
    return storagePath_;
}

void NativeApplicationObject::listenerAdded(vm::String* type)
{
    if (type && type->equalsLatin1("networkChange") && hasEventListener(type))
        playerCore()->player().startNetworkMonitor();
}

void NativeApplicationObject::registerClosures(vm::VMObject* handler)
{
    gc::GC::writeBarrierRC(collector(), this, &closures_, handler);
}

bool NativeApplicationObject::dispatchInvoke(const std::vector<const char*>& arguments, const char* reason)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    vm::VMCore* core = this->core();
    vm::ArrayObject* values = newArray();
    for (const char* argument : arguments) {
        const vm::Atom value = argument ? utf8String(core, argument)->toAtom() : vm::kNullObjectAtom;
        values->push(&value, 1);
    }
    const vm::Atom eventClass = toplevel->resolveDefinition(toplevel->movieDomainEnv(), core->internConstantString("skellan.events.InvokeEvent"));
    vm::HeldAtoms argv(core->collector(), {eventClass, core->internConstantString("invoke")->toAtom(), vm::kFalseAtom, vm::kFalseAtom,
                                           FileObject::create(toplevel, "/")->toAtom(), values->toAtom()});
    if (reason)
        argv.push_back(utf8String(core, reason)->toAtom());
    auto* event = static_cast<EventObject*>(
        vm::atomPointer(static_cast<vm::VMObject*>(vm::atomPointer(eventClass))->construct(int32_t(argv.size() - 1), argv.data())));
    vm::Atom dispatchArgv[2] = {toAtom(), event->toAtom()};
    const vm::Atom dispatch = toplevel->getPublicProperty(toAtom(), core->internConstantString("dispatchEvent"));
    if (!callScript(static_cast<vm::VMObject*>(vm::atomPointer(dispatch)), 1, dispatchArgv, vm::VMObject::definingCodeContext(this)))
        return false;
    return event->isDefaultPrevented();
}

void NativeApplicationObject::runRegisteredHandler()
{
    if (!closures_)
        return;
    vm::Atom argv[1] = {vm::kNullObjectAtom};
    callScript(closures_, 0, argv, vm::VMObject::definingCodeContext(this));
}

vm::ArrayObject* NativeApplicationObject::newArray()
{
    return static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray))->newArray();
}

vm::ArrayObject* NativeApplicationObject::queuedEvents()
{
    if (!queuedEvents_)
        gc::GC::writeBarrierRC(collector(), this, &queuedEvents_, newArray());
    return queuedEvents_;
}

vm::ArrayObject* NativeApplicationObject::replays()
{
    if (!replays_)
        gc::GC::writeBarrierRC(collector(), this, &replays_, newArray());
    return replays_;
}

void NativeApplicationObject::setNetworkChangeTimer(vm::VMObject* timer)
{
    gc::GC::writeBarrierRC(collector(), this, &networkChangeTimer_, timer);
}

void NativeApplicationObject::setPresenceChangeTimer(vm::VMObject* timer)
{
    gc::GC::writeBarrierRC(collector(), this, &presenceChangeTimer_, timer);
}

NativeApplicationObject::PresenceCheck NativeApplicationObject::checkPresence(bool idle, int32_t secondsSinceInput,
                                                                              int32_t thresholdSeconds)
{
    constexpr int32_t kIdleRecheckMs = 500;
    const bool pastThreshold = secondsSinceInput >= thresholdSeconds;
    const auto remainingMs = int32_t((double(thresholdSeconds) - double(secondsSinceInput)) * 1000);
    if (!idle)
        return pastThreshold ? PresenceCheck {kUserIdle, kIdleRecheckMs} : PresenceCheck {kNoPresenceEvent, remainingMs};
    return pastThreshold ? PresenceCheck {kNoPresenceEvent, kIdleRecheckMs} : PresenceCheck {kUserPresent, remainingMs};
}

} // namespace api
