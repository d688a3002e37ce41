#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "player/core/RemoteNotificationTargets.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace player {
class CorePlayer;
}

namespace api {

// The class object of RemoteNotifier: it keeps the platform player's list of notification styles
// once script asked for it, so each player makes it once.
class RemoteNotifierClass : public vm::ClassClosure {
public:
    explicit RemoteNotifierClass(vm::VTable* classVTable);
    ~RemoteNotifierClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    vm::VMObject* get_supportedNotificationStyles();

private:
    vm::VMObject* styles_ = nullptr;
};

// A RemoteNotifier: subscribe and unsubscribe go to the platform player; the notifier is on the
// process's notification target list while it has a "status", "notification" or "token"
// listener, and hears the registration's answers there as "token" and "status" events.
class RemoteNotifierObject : public EventDispatcherObject, public player::RemoteNotificationTarget {
public:
    RemoteNotifierObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~RemoteNotifierObject() override;

    // --- natives ---
    // With the options' notificationStyles; null options (or no styles) ask for every style.
    void subscribe(vm::VMObject* options);
    void unsubscribe();

    void listenerAdded(vm::String* type) override;
    void listenerRemoved(vm::String* type) override;
    void remoteNotificationToken(const std::string& tokenId) override;
    // A "status" event of level "error" whose code is the platform's error code.
    void remoteNotificationRegistrationFailed(int64_t code) override;

    bool registered() const { return targets_ != nullptr; }

private:
    // The count of one of the three types; null for any other type.
    int32_t* countOf(vm::String* type);
    player::CorePlayer* platformPlayer();

    player::RemoteNotificationTargets* targets_ = nullptr;
    int32_t statusListeners_ = 0;
    int32_t notificationListeners_ = 0;
    int32_t tokenListeners_ = 0;
};

} // namespace api
