#include "net/rtmp/StreamMessageQueue.h"

#include "media/sound/StreamMessage.h"
#include "net/rtmp/RtmpWire.h"

#include <cstring>

namespace net::rtmp {

namespace {

uint8_t amf3Twin(uint8_t type)
{
    switch (type) {
    case kAmf0Command:
        return kAmf3Command;
    case kAmf0SharedObject:
        return kAmf3SharedObject;
    case kAmf0Data:
        return kAmf3Data;
    default:
        return type;
    }
}

// What an unread message costs beside its payload.
constexpr size_t kMessageOverhead = 64;

size_t costOf(const media::StreamMessage& message)
{
    return size_t(message.payloadSize()) + kMessageOverhead;
}

} // namespace

void StreamMessageQueue::setWake(std::function<void()> wake)
{
    std::lock_guard<std::mutex> guard(lock_);
    wake_ = std::move(wake);
}

StreamMessageQueue::~StreamMessageQueue()
{
    clear();
}

void StreamMessageQueue::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    for (media::StreamMessage* message : outgoing_)
        message->release();
    for (media::StreamMessage* message : incoming_)
        message->release();
    outgoing_.clear();
    incoming_.clear();
    incomingBytes_ = 0;
    incomingRoom_.notify_all();
    if (connect_)
        connect_->release();
    connect_ = nullptr;
}

media::StreamMessage* StreamMessageQueue::makeMessage(uint8_t type, const uint8_t* payload, size_t length, uint32_t timestamp)
{
    media::StreamMessage* message = media::StreamMessage::create(int32_t(length));
    if (!message)
        return nullptr;
    if (length > 0)
        std::memcpy(message->payload(), payload, length);
    message->type = type;
    message->setTimestamp(timestamp);
    message->setStreamId(0);
    return message;
}

void StreamMessageQueue::pushOutgoing(media::StreamMessage* message)
{
    if (!message)
        return;
    if ((message->type == media::StreamMessage::kAudio || message->type == media::StreamMessage::kVideo) && message->streamId == 0) {
        message->release();
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (maximumLength_ >= 0 && outgoing_.size() >= size_t(maximumLength_)) {
        for (int32_t dropped = 0; dropped < dropCount_ && !outgoing_.empty(); ++dropped) {
            outgoing_.front()->release();
            outgoing_.pop_front();
        }
    }
    outgoing_.push_back(message);
    if (wake_)
        wake_();
}

void StreamMessageQueue::setLimit(int32_t maximum, int32_t drop)
{
    std::lock_guard<std::mutex> guard(lock_);
    maximumLength_ = maximum;
    dropCount_ = drop;
}

void StreamMessageQueue::setPendingConnect(media::StreamMessage* message)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (connect_)
        connect_->release();
    connect_ = message;
    connectState_ = message ? Connect::kWaitingToLeave : Connect::kNone;
    if (wake_)
        wake_();
}

void StreamMessageQueue::connectAnswered()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (connectState_ != Connect::kAwaitingReply)
        return;
    connectState_ = Connect::kNone;
    if (wake_)
        wake_();
}

media::StreamMessage* StreamMessageQueue::nextMessage(uint32_t)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (connectState_ == Connect::kWaitingToLeave) {
        connectState_ = Connect::kAwaitingReply;
        media::StreamMessage* message = connect_;
        connect_ = nullptr;
        return message;
    }
    if (connectState_ == Connect::kAwaitingReply || outgoing_.empty())
        return nullptr;
    media::StreamMessage* message = outgoing_.front();
    outgoing_.pop_front();
    return message;
}

bool StreamMessageQueue::pushIncoming(media::StreamMessage* message)
{
    std::unique_lock<std::mutex> guard(lock_);
    incomingRoom_.wait(guard, [this] { return incomingStopped_ || incomingBytes_ < kIncomingLimit; });
    if (incomingStopped_) {
        guard.unlock();
        message->release();
        return false;
    }
    incomingBytes_ += costOf(*message);
    incoming_.push_back(message);
    return true;
}

void StreamMessageQueue::stopIncoming()
{
    std::lock_guard<std::mutex> guard(lock_);
    incomingStopped_ = true;
    incomingRoom_.notify_all();
}

size_t StreamMessageQueue::incomingBytes()
{
    std::lock_guard<std::mutex> guard(lock_);
    return incomingBytes_;
}

media::StreamMessage* StreamMessageQueue::takeIncoming(uint8_t type)
{
    std::lock_guard<std::mutex> guard(lock_);
    const uint8_t twin = amf3Twin(type);
    for (auto at = incoming_.begin(); at != incoming_.end(); ++at) {
        if ((*at)->type == type || (*at)->type == twin) {
            media::StreamMessage* message = *at;
            incoming_.erase(at);
            incomingBytes_ -= costOf(*message);
            incomingRoom_.notify_all();
            return message;
        }
    }
    return nullptr;
}

} // namespace net::rtmp
