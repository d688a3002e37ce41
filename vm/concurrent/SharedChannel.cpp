#include "vm/concurrent/SharedChannel.h"

#include "vm/concurrent/ChannelItem.h"
#include "vm/concurrent/ChannelListener.h"
#include "vm/concurrent/InterruptibleWait.h"
#include "vm/concurrent/Isolate.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace vm {

namespace {

std::atomic<int32_t> channelCounter {0};

} // namespace

SharedChannel::SharedChannel(int32_t senderId, int32_t receiverId)
    : id_(channelCounter.fetch_add(1) + 1), senderId_(senderId), receiverId_(receiverId)
{
}

int32_t SharedChannel::state()
{
    MonitorLocker hold(queue_.monitor());
    return state_;
}

bool SharedChannel::messageAvailable()
{
    MonitorLocker hold(queue_.monitor());
    return !messages_.isEmpty();
}

int32_t SharedChannel::messageCount()
{
    MonitorLocker hold(queue_.monitor());
    return messages_.count();
}

void SharedChannel::setState(int32_t state)
{
    state_ = state;
    for (auto at = listeners_.rbegin(); at != listeners_.rend(); ++at)
        (*at)->stateChanged(state);
}

bool SharedChannel::send(Toplevel* toplevel, Isolate* sender, Atom value, int32_t queueLimit)
{
    InterruptibleWait wait(queue_, sender);
    if (queueLimit > 0) {
        while (messages_.count() >= queueLimit && state_ == kOpen) {
            wait.wait(InterruptibleWait::kNoLimit);
            if (wait.interrupted())
                break;
        }
    }
    if (state_ != kOpen || wait.interrupted())
        return false;
    std::unique_ptr<ChannelItem> item(sender ? sender->toChannelItem(toplevel, value)
                                             : ChannelItem::fromValue(toplevel, value));
    messages_.push(item.release());
    for (auto at = listeners_.rbegin(); at != listeners_.rend(); ++at)
        (*at)->messageArrived();
    queue_.notifyAll();
    if (queueLimit != 0)
        return true;
    while (!messages_.isEmpty() && state_ == kOpen) {
        wait.wait(InterruptibleWait::kNoLimit);
        if (wait.interrupted())
            return false;
    }
    return state_ == kOpen;
}

Atom SharedChannel::receive(Toplevel* toplevel, Isolate* receiver, bool block)
{
    InterruptibleWait wait(queue_, receiver);
    if (messages_.isEmpty()) {
        // Checked under the monitor: a close that came before the wait
        // would never wake it.
        if (!block || state_ != kOpen)
            return kUndefinedAtom;
        wait.wait(InterruptibleWait::kNoLimit);
        // A message sent just before a close is still delivered.
        if (wait.interrupted() || messages_.isEmpty())
            return kUndefinedAtom;
    }
    ChannelItem* popped = nullptr;
    if (!messages_.pop(popped))
        return kUndefinedAtom;
    std::unique_ptr<ChannelItem> item(popped);
    if (state_ == kClosing && messages_.isEmpty())
        setState(kClosed);
    // A sender may be waiting for room.
    queue_.notifyAll();
    return ChannelItem::valueOf(item.get(), toplevel);
}

void SharedChannel::close()
{
    MonitorLocker hold(queue_.monitor());
    if (state_ == kOpen)
        setState(messages_.isEmpty() ? kClosed : kClosing);
    queue_.notifyAll();
}

void SharedChannel::addListener(ChannelListener* listener)
{
    MonitorLocker hold(queue_.monitor());
    listeners_.push_back(listener);
}

void SharedChannel::removeListener(ChannelListener* listener)
{
    MonitorLocker hold(queue_.monitor());
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

} // namespace vm
