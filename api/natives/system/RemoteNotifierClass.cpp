#include "api/natives/system/RemoteNotifierClass.h"

#include "player/core/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"
#include "vm/types/VectorClass.h"

#include <string>
#include <vector>

namespace api {

namespace {

constexpr int32_t kMostStyles = 8;

player::CorePlayer* platformPlayerOf(vm::VMCore* core)
{
    return static_cast<player::PlayerQvmCore*>(core)->player().platformPlayer();
}

} // namespace

RemoteNotifierClass::RemoteNotifierClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

RemoteNotifierClass::~RemoteNotifierClass()
{
    gc::RCObject::clearSlot(&styles_);
}

vm::ClassClosure* RemoteNotifierClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<RemoteNotifierClass>(classVTable);
}

vm::VMObject* RemoteNotifierClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<RemoteNotifierObject>(classObject);
}

vm::VMObject* RemoteNotifierClass::get_supportedNotificationStyles()
{
    if (styles_)
        return styles_;
    vm::Toplevel* scripts = toplevel();
    auto* vectors = static_cast<vm::VectorClass*>(scripts->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* styles = vectors->newVectorOf(scripts->getClass(vm::kClassString), 0);
    const char* names[kMostStyles] = {};
    const int32_t count = platformPlayerOf(core())->pushNotificationStyles(names, kMostStyles);
    for (int32_t i = 0; i < count && i < kMostStyles; ++i) {
        const vm::Atom name = core()->internStringLatin1(names[i])->toAtom();
        styles->push(&name, 1);
    }
    gc::GC::writeBarrierRC(collector(), this, &styles_, styles);
    return styles_;
}

RemoteNotifierObject::RemoteNotifierObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

RemoteNotifierObject::~RemoteNotifierObject()
{
    // The list is a plain one: it must not keep a notifier that is gone.
    if (targets_)
        targets_->remove(this);
}

player::CorePlayer* RemoteNotifierObject::platformPlayer()
{
    return platformPlayerOf(core());
}

void RemoteNotifierObject::subscribe(vm::VMObject* options)
{
    std::vector<std::string> styles;
    if (options) {
        const vm::Atom list = toplevel()->getPublicProperty(options->toAtom(), core()->internStringLatin1("notificationStyles"));
        if (vm::atomKind(list) == vm::kObjectTag && !vm::atomIsNull(list)) {
            auto* vector = static_cast<vm::TypedVectorObject*>(vm::atomPointer(list));
            for (uint32_t i = 0, count = vector->getLength(); i < count; ++i) {
                vm::Utf8Buffer name(core()->atomToString(vector->getUintProperty(i)));
                styles.emplace_back(name.c_str(), size_t(name.length()));
            }
        }
    }
    std::vector<const char*> names;
    for (const std::string& style : styles)
        names.push_back(style.c_str());
    platformPlayer()->setPushNotificationStyles(names.empty() ? nullptr : names.data(), int32_t(names.size()));
}

void RemoteNotifierObject::unsubscribe()
{
    platformPlayer()->registerForPushNotifications();
}

int32_t* RemoteNotifierObject::countOf(vm::String* type)
{
    if (type == core()->internStringLatin1("status"))
        return &statusListeners_;
    if (type == core()->internStringLatin1("notification"))
        return &notificationListeners_;
    if (type == core()->internStringLatin1("token"))
        return &tokenListeners_;
    return nullptr;
}

void RemoteNotifierObject::listenerAdded(vm::String* type)
{
    int32_t* count = countOf(type);
    if (!count)
        return;
    if (!targets_) {
        player::CTGlobals* globals = static_cast<player::PlayerQvmCore*>(core())->player().globals();
        if (!globals)
            return;
        targets_ = &globals->remoteNotificationTargets();
        if (statusListeners_ == 0 && notificationListeners_ == 0 && tokenListeners_ == 0)
            targets_->add(this);
    }
    ++*count;
}

void RemoteNotifierObject::listenerRemoved(vm::String* type)
{
    int32_t* count = countOf(type);
    if (!count || !targets_ || *count == 0)
        return;
    --*count;
    if (statusListeners_ == 0 && notificationListeners_ == 0 && tokenListeners_ == 0) {
        targets_->remove(this);
        targets_ = nullptr;
    }
}

void RemoteNotifierObject::remoteNotificationToken(const std::string& tokenId)
{
    vm::String* text = core()->newStringUTF8(reinterpret_cast<const uint8_t*>(tokenId.data()), int32_t(tokenId.size()));
    dispatchRemoteNotificationEvent(core()->internStringLatin1("token"), nullptr, text);
}

void RemoteNotifierObject::remoteNotificationRegistrationFailed(int64_t code)
{
    dispatchStatusEvent(core()->internStringLatin1("status"), false, false, core()->internStringLatin1(std::to_string(code).c_str()),
                        core()->internStringLatin1("error"));
}

} // namespace api
