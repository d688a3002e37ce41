#pragma once

#include "vm/concurrent/MessageRing.h"
#include "vm/concurrent/ThreadSafeRefCounted.h"
#include "vm/concurrent/WaitQueue.h"
#include "vm/core/Atom.h"

#include <cstdint>
#include <vector>

namespace vm {

class ChannelListener;
class Isolate;
class Toplevel;

// The shared part of a one-way message channel between two isolates. Every
// field is guarded by the queue's monitor; the queue's waiters are the
// sender waiting for room and the receiver waiting for a message.
class SharedChannel : public ThreadSafeRefCounted {
public:
    enum State : int32_t { kOpen = 0, kClosing = 1, kClosed = 2 };

    SharedChannel(int32_t senderId, int32_t receiverId);

    int32_t id() const { return id_; }
    int32_t senderId() const { return senderId_; }
    int32_t receiverId() const { return receiverId_; }
    int32_t state();
    bool messageAvailable();
    int32_t messageCount();
    WaitQueue& queue() { return queue_; }

    // False when nothing was queued (not open, or the wait was interrupted),
    // or when queueLimit 0 did not see the queue drained. Encoding errors are
    // raised after the monitor is released.
    bool send(Toplevel* toplevel, Isolate* sender, Atom value, int32_t queueLimit);
    // Undefined when nothing came.
    Atom receive(Toplevel* toplevel, Isolate* receiver, bool block);
    void close();

    void addListener(ChannelListener* listener);
    void removeListener(ChannelListener* listener);

private:
    void setState(int32_t state);

    int32_t id_;
    int32_t senderId_;
    int32_t receiverId_;
    WaitQueue queue_;
    int32_t state_ = kOpen;
    MessageRing messages_;
    std::vector<ChannelListener*> listeners_;
};

} // namespace vm
