#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/concurrent/ChannelEndpoint.h"
#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/Isolate.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <memory>

namespace vm {
class SharedChannel;
class Toplevel;
}

namespace api {

class MessageChannelObject;

class MessageChannelClass : public vm::ClassClosure {
public:
    explicit MessageChannelClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // The one MessageChannel of this core for the channel: the one it has, else a new one bound
    // to it. Null without the class.
    static MessageChannelObject* objectFor(vm::Toplevel* toplevel, vm::SharedChannel* channel);
};

// A MessageChannel: this isolate's end of a channel. Its "channelMessage" and "channelState"
// events are posted here from the sending or closing thread and dispatched on this one.
class MessageChannelObject : public EventDispatcherObject, private vm::ChannelEndpoint::Owner {
public:
    MessageChannelObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~MessageChannelObject() override;

    void bind(vm::SharedChannel* channel);
    vm::SharedChannel* channel() const { return endpoint_ ? endpoint_->channel() : nullptr; }

    // --- natives ---
    void send(vm::Atom value, int32_t queueLimit);
    vm::Atom receive(bool blockUntilReceived);
    void close();
    bool get_messageAvailable();
    vm::String* get_state();
    void internalAddEventListener(vm::String* type, vm::VMObject* listener, bool useCapture, int32_t priority, bool useWeakReference);
    void internalRemoveEventListener(vm::String* type, vm::VMObject* listener, bool useCapture);

private:
    // Cleared when the object goes, so that a delivery posted before finds nobody.
    struct Relay {
        MessageChannelObject* object;
    };

    bool post(bool stateChange) override;
    void dispatch(vm::String* type) override;
    // The endpoint is made on first use: an unbound channel (from script's own constructor call)
    // answers as a closed one.
    vm::ChannelEndpoint& endpoint();

    std::unique_ptr<vm::ChannelEndpoint> endpoint_;
    vm::FixedHeapRef<vm::Isolate> owner_;
    std::shared_ptr<Relay> relay_;
};

} // namespace api
