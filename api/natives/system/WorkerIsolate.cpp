#include "api/natives/system/WorkerIsolate.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/system/MessageChannelClass.h"
#include "api/natives/system/WorkerClass.h"

#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/concurrent/ChannelItem.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/SharedChannel.h"
#include "vm/core/VMCore.h"

#include <utility>
#include <vector>

namespace api {

namespace {

// A Worker on its way: the receiving core's Worker object for the same isolate.
class WorkerItem final : public vm::ChannelItem {
public:
    explicit WorkerItem(vm::Isolate* isolate) : isolate_(isolate) {}
    vm::Atom toValue(vm::Toplevel* toplevel) override
    {
        WorkerObject* worker = WorkerClass::objectFor(toplevel, isolate_.get());
        return worker ? worker->toAtom() : vm::kNullObjectAtom;
    }

private:
    vm::FixedHeapRef<vm::Isolate> isolate_;
};

// A MessageChannel on its way: the receiving core's object for the same channel.
class ChannelObjectItem final : public vm::ChannelItem {
public:
    explicit ChannelObjectItem(vm::SharedChannel* channel) : channel_(channel) {}
    vm::Atom toValue(vm::Toplevel* toplevel) override
    {
        MessageChannelObject* channel = MessageChannelClass::objectFor(toplevel, channel_.get());
        return channel ? channel->toAtom() : vm::kNullObjectAtom;
    }

private:
    vm::FixedHeapRef<vm::SharedChannel> channel_;
};

bool isInstanceOfPlayerClass(vm::Toplevel* toplevel, vm::VMObject* object, int32_t (*id)(const player::PlayerApiBlock&))
{
    auto* player = static_cast<player::PlayerToplevel*>(toplevel);
    const player::PlayerApiBlock* block = player->playerCore()->playerApiBlock();
    return block && EventDispatcherObject::isInstanceOf(player, object, id(*block));
}

// The states listeners hear of: running, and the two ends that are not a failure to start.
bool isReported(int32_t state)
{
    return state == vm::Isolate::kRunning || state == vm::Isolate::kTerminated || state == vm::Isolate::kException;
}

} // namespace

void WorkerIsolate::addStateListener(vm::Isolate* listener)
{
    std::lock_guard<std::mutex> hold(listenerLock_);
    stateListeners_.emplace(listener->id(), vm::FixedHeapRef<vm::Isolate>(listener));
}

void WorkerIsolate::removeStateListener(vm::Isolate* listener)
{
    std::lock_guard<std::mutex> hold(listenerLock_);
    stateListeners_.erase(listener->id());
}

void WorkerIsolate::stateChanged(int32_t state)
{
    if (!isReported(state))
        return;
    std::vector<vm::FixedHeapRef<vm::Isolate>> listeners;
    {
        std::lock_guard<std::mutex> hold(listenerLock_);
        for (auto& [id, listener] : stateListeners_)
            listeners.push_back(listener);
        // Nothing follows an end: the listeners are let go with this last notice.
        if (state != vm::Isolate::kRunning)
            stateListeners_.clear();
    }
    vm::FixedHeapRef<vm::Isolate> subject(this);
    for (vm::FixedHeapRef<vm::Isolate>& listener : listeners) {
        vm::FixedHeapRef<vm::Isolate> target = listener;
        of(listener.get())->post([target, subject, state] {
            vm::VMCore* core = target->core();
            vm::IsolateLink* link = core ? core->isolateLink : nullptr;
            if (vm::VMObject* worker = link ? link->sharedObjectFor(subject->serial()) : nullptr)
                static_cast<WorkerObject*>(worker)->stateArrived(state);
        });
    }
}

vm::ChannelItem* WorkerIsolate::toChannelItem(vm::Toplevel* toplevel, vm::Atom value)
{
    if (vm::VMObject* object = ScriptCalls::objectOf(value)) {
        if (isInstanceOfPlayerClass(toplevel, object, [](const player::PlayerApiBlock& block) { return block.classIds.worker; })) {
            vm::Isolate* isolate = static_cast<WorkerObject*>(object)->isolate();
            return isolate ? new WorkerItem(isolate) : nullptr;
        }
        if (isInstanceOfPlayerClass(toplevel, object,
                                    [](const player::PlayerApiBlock& block) { return block.classIds.messageChannel; })) {
            vm::SharedChannel* channel = static_cast<MessageChannelObject*>(object)->channel();
            return channel ? new ChannelObjectItem(channel) : nullptr;
        }
    }
    return vm::Isolate::toChannelItem(toplevel, value);
}

} // namespace api
