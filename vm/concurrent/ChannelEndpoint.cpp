#include "vm/concurrent/ChannelEndpoint.h"

#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

namespace {

constexpr int32_t kErrorNotSender = 3736;
constexpr int32_t kErrorNotReceiver = 3737;
constexpr int32_t kErrorClosed = 3738;

} // namespace

ChannelEndpoint::ChannelEndpoint(Owner* owner) : owner_(owner) {}

ChannelEndpoint::~ChannelEndpoint()
{
    if (!channel_)
        return;
    channel_->removeListener(this);
    channel_->close();
}

void ChannelEndpoint::bind(Toplevel* toplevel, SharedChannel* channel)
{
    channel_.set(channel);
    Isolate* isolate = IsolateLink::isolateOf(toplevel->core());
    int32_t id = isolate ? isolate->id() : 0;
    isSender_ = id == channel->senderId();
    isReceiver_ = id == channel->receiverId();
    channel->addListener(this);
    undelivered_ = channel->messageCount();
}

void ChannelEndpoint::closedCheck(Toplevel* toplevel, bool condition)
{
    if (!condition)
        return;
    // A worker whose player is going away ends quietly.
    Isolate* isolate = IsolateLink::isolateOf(toplevel->core());
    if (isolate && !isolate->isPrimordial() && isolate->isDefunct())
        return;
    toplevel->throwError(int32_t(BuiltinErrorClass::IOError), kErrorClosed);
}

void ChannelEndpoint::send(Toplevel* toplevel, Atom value, int32_t queueLimit)
{
    if (!isSender_)
        toplevel->throwArgumentError(kErrorNotSender);
    closedCheck(toplevel, channel_->state() != SharedChannel::kOpen);
    if (!channel_->send(toplevel, IsolateLink::isolateOf(toplevel->core()), value, queueLimit))
        closedCheck(toplevel, channel_->state() != SharedChannel::kOpen);
}

Atom ChannelEndpoint::receive(Toplevel* toplevel, bool block)
{
    if (!isReceiver_)
        toplevel->throwArgumentError(kErrorNotReceiver);
    closedCheck(toplevel, channel_->state() == SharedChannel::kClosed);
    Atom value = channel_->receive(toplevel, IsolateLink::isolateOf(toplevel->core()), block);
    if (value == kUndefinedAtom && block)
        closedCheck(toplevel, channel_->state() == SharedChannel::kClosed);
    return value;
}

String* ChannelEndpoint::state(Toplevel* toplevel)
{
    static const char* const names[] = {"open", "closing", "closed"};
    return toplevel->core()->newConstantString(names[channel_->state()]);
}

void ChannelEndpoint::listenerAdded(Toplevel* toplevel, String* type)
{
    if (type->equalsLatin1("channelState"))
        wantsState_.store(true);
    if (type->equalsLatin1("channelMessage"))
        wantsMessage_ = true;
    if (!wantsMessage_)
        return;
    int32_t pending = undelivered_;
    undelivered_ = 0;
    String* event = toplevel->core()->newConstantString("channelMessage");
    for (int32_t n = 0; n < pending; ++n)
        owner_->dispatch(event);
}

void ChannelEndpoint::listenerRemoved(String* type)
{
    if (type->equalsLatin1("channelState"))
        wantsState_.store(false);
    if (type->equalsLatin1("channelMessage"))
        wantsMessage_ = false;
}

void ChannelEndpoint::deliverMessage(Toplevel* toplevel)
{
    if (!wantsMessage_) {
        ++undelivered_;
        return;
    }
    undelivered_ = 0;
    owner_->dispatch(toplevel->core()->newConstantString("channelMessage"));
}

void ChannelEndpoint::deliverState(Toplevel* toplevel)
{
    int32_t state = channel_->state();
    if (state == lastReportedState_)
        return;
    lastReportedState_ = state;
    owner_->dispatch(toplevel->core()->newConstantString("channelState"));
}

void ChannelEndpoint::stateChanged(int32_t)
{
    if (wantsState_.load())
        owner_->post(true);
}

void ChannelEndpoint::messageArrived()
{
    owner_->post(false);
}

} // namespace vm
