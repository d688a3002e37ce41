#pragma once

#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/Isolate.h"

#include <functional>
#include <map>
#include <mutex>

namespace api {

// The isolate of a player: what the worker classes need of it beyond the VM's isolate. Every
// isolate of a player's aggregate is one of these, since the player's factory makes them all.
// Notifications for script objects never run on the notifying thread: they are posted to the
// listening isolate and run there, inside its player.
class WorkerIsolate : public vm::Isolate {
public:
    using vm::Isolate::Isolate;

    static WorkerIsolate* of(vm::Isolate* isolate) { return static_cast<WorkerIsolate*>(isolate); }

    // Any thread: runs the work later on this isolate's own thread, inside its player. False when
    // nothing will run it (the player is gone or going).
    virtual bool post(std::function<void()> work) = 0;

    // The listener isolate's Worker object for this isolate hears "workerState" on running and
    // on the end.
    void addStateListener(vm::Isolate* listener);
    void removeStateListener(vm::Isolate* listener);

    // Under the aggregate's registry lock.
    void stateChanged(int32_t state) override;
    // Workers and message channels travel as themselves; anything else as the base conveys it.
    vm::ChannelItem* toChannelItem(vm::Toplevel* toplevel, vm::Atom value) override;

private:
    std::mutex listenerLock_;
    std::map<int32_t, vm::FixedHeapRef<vm::Isolate>> stateListeners_;
};

} // namespace api
