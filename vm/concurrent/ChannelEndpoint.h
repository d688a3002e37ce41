#pragma once

#include "vm/concurrent/ChannelListener.h"
#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/SharedChannel.h"
#include "vm/core/Atom.h"

#include <atomic>
#include <cstdint>

namespace vm {

class String;
class Toplevel;

// One isolate's end of a message channel: the state behind a script
// MessageChannel object. Notifications arrive on the sending or closing
// thread and are posted to the owner's thread; events are dispatched there.
class ChannelEndpoint : public ChannelListener {
public:
    // The script object that embeds the endpoint (an event dispatcher).
    class Owner {
    public:
        // Thread-safe: queue a delivery to the owner's own thread, which then
        // calls deliverMessage or deliverState. False when the owner's isolate
        // is gone, interrupted or defunct (nothing is posted).
        virtual bool post(bool stateChange) = 0;
        virtual void dispatch(String* type) = 0;

    protected:
        ~Owner() = default;
    };

    explicit ChannelEndpoint(Owner* owner);
    // The last object of a channel closes it.
    ~ChannelEndpoint();
    ChannelEndpoint(const ChannelEndpoint&) = delete;
    ChannelEndpoint& operator=(const ChannelEndpoint&) = delete;

    void bind(Toplevel* toplevel, SharedChannel* channel);
    SharedChannel* channel() const { return channel_.get(); }
    bool isSender() const { return isSender_; }
    bool isReceiver() const { return isReceiver_; }

    // --- natives ---
    // ArgumentError 3736 when not the sender; IOError 3738 when closed.
    void send(Toplevel* toplevel, Atom value, int32_t queueLimit);
    // ArgumentError 3737 when not the receiver; IOError 3738 when closed.
    Atom receive(Toplevel* toplevel, bool block);
    bool messageAvailable() { return channel_->messageAvailable(); }
    String* state(Toplevel* toplevel);
    void close() { channel_->close(); }
    // After the dispatcher added or removed a listener of the type.
    void listenerAdded(Toplevel* toplevel, String* type);
    void listenerRemoved(String* type);

    // --- on the owner's thread ---
    void deliverMessage(Toplevel* toplevel);
    void deliverState(Toplevel* toplevel);

    // --- ChannelListener, on any thread ---
    void stateChanged(int32_t state) override;
    void messageArrived() override;

private:
    void closedCheck(Toplevel* toplevel, bool condition);

    Owner* owner_;
    FixedHeapRef<SharedChannel> channel_;
    int32_t lastReportedState_ = SharedChannel::kOpen;
    bool isSender_ = false;
    bool isReceiver_ = false;
    std::atomic<bool> wantsState_ {false};
    bool wantsMessage_ = false;
    int32_t undelivered_ = 0;
};

} // namespace vm
