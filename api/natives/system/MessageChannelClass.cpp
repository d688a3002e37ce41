#include "api/natives/system/MessageChannelClass.h"

#include "api/natives/net/ScriptCalls.h"
#include "api/natives/system/WorkerIsolate.h"

#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/SharedChannel.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

MessageChannelClass::MessageChannelClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* MessageChannelClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<MessageChannelClass>(classVTable);
}

vm::VMObject* MessageChannelClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<MessageChannelObject>(classObject);
}

MessageChannelObject* MessageChannelClass::objectFor(vm::Toplevel* toplevel, vm::SharedChannel* channel)
{
    auto* player = static_cast<player::PlayerToplevel*>(toplevel);
    const player::PlayerApiBlock* block = player->playerCore()->playerApiBlock();
    vm::ClassClosure* channelClass = block ? player->playerClass(block->classIds.messageChannel) : nullptr;
    if (!channelClass)
        return nullptr;
    vm::IsolateLink* link = toplevel->core()->isolateLink;
    if (link)
        if (vm::VMObject* known = link->sharedObjectFor(channel->serial()))
            return static_cast<MessageChannelObject*>(known);
    vm::Atom argv[1] = {channelClass->toAtom()};
    auto* made = static_cast<MessageChannelObject*>(ScriptCalls::objectOf(channelClass->construct(0, argv)));
    made->bind(channel);
    if (link)
        link->enterSharedObject(channel->serial(), made);
    return made;
}

MessageChannelObject::MessageChannelObject(vm::VTable* vtable, vm::VMObject* delegate)
    : EventDispatcherObject(vtable, delegate), relay_(std::make_shared<Relay>(Relay {this}))
{
}

MessageChannelObject::~MessageChannelObject()
{
    // The endpoint leaves the channel first: no thread can post for this object afterwards.
    endpoint_.reset();
    relay_->object = nullptr;
}

void MessageChannelObject::bind(vm::SharedChannel* channel)
{
    owner_.set(vm::IsolateLink::isolateOf(core()));
    endpoint_ = std::make_unique<vm::ChannelEndpoint>(static_cast<vm::ChannelEndpoint::Owner*>(this));
    endpoint_->bind(toplevel(), channel);
}

vm::ChannelEndpoint& MessageChannelObject::endpoint()
{
    if (!endpoint_) {
        vm::FixedHeapRef<vm::SharedChannel> closed(new vm::SharedChannel(-1, -1));
        closed->close();
        bind(closed.get());
    }
    return *endpoint_;
}

void MessageChannelObject::send(vm::Atom value, int32_t queueLimit)
{
    endpoint().send(toplevel(), value, queueLimit);
}

vm::Atom MessageChannelObject::receive(bool blockUntilReceived)
{
    return endpoint().receive(toplevel(), blockUntilReceived);
}

void MessageChannelObject::close()
{
    endpoint().close();
}

bool MessageChannelObject::get_messageAvailable()
{
    return endpoint().messageAvailable();
}

vm::String* MessageChannelObject::get_state()
{
    return endpoint().state(toplevel());
}

void MessageChannelObject::internalAddEventListener(vm::String* type, vm::VMObject* listener, bool useCapture, int32_t priority,
                                                    bool useWeakReference)
{
    addEventListener(type, listener, useCapture, priority, useWeakReference);
    endpoint().listenerAdded(toplevel(), type);
}

void MessageChannelObject::internalRemoveEventListener(vm::String* type, vm::VMObject* listener, bool useCapture)
{
    removeEventListener(type, listener, useCapture);
    if (!hasListenerOfType(type, false))
        endpoint().listenerRemoved(type);
}

bool MessageChannelObject::post(bool stateChange)
{
    // Called under the channel's lock: nothing here may take the aggregate's locks.
    vm::Isolate* owner = owner_.get();
    if (!owner)
        return false;
    std::shared_ptr<Relay> relay = relay_;
    return WorkerIsolate::of(owner)->post([relay, stateChange] {
        MessageChannelObject* object = relay->object;
        if (!object || !object->endpoint_)
            return;
        if (stateChange)
            object->endpoint_->deliverState(object->toplevel());
        else
            object->endpoint_->deliverMessage(object->toplevel());
    });
}

void MessageChannelObject::dispatch(vm::String* type)
{
    dispatchSimpleEvent(core()->internString(type), false, false);
}

} // namespace api
