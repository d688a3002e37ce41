#include "net/stream/OutgoingMessageQueue.h"

#include "media/sound/StreamMessage.h"
#include "net/stream/QueueSpan.h"

#include <algorithm>

namespace net::stream {

namespace {

constexpr uint32_t kNone = 0xffffffff;

int32_t frameNibble(const media::StreamMessage& message)
{
    return message.payloadSize() > 0 ? message.payload()[0] >> 4 : 0;
}

} // namespace

OutgoingMessageQueue::OutgoingMessageQueue(Clock clock, std::function<void()> wake) : clock_(std::move(clock)), wake_(std::move(wake))
{
    lastEventTime_ = int32_t(clock_());
    flush();
}

OutgoingMessageQueue::~OutgoingMessageQueue()
{
    flush();
}

void OutgoingMessageQueue::flush()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    emptyTime_ = kNone;
    fullTime_ = kNone;
    waitForKeyframe_ = true;
    for (auto& queue : queues_) {
        for (media::StreamMessage* message : queue)
            message->release();
        queue.clear();
    }
}

void OutgoingMessageQueue::setBufferTime(uint32_t ms)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    bufferTime_ = ms == 0 ? 0 : std::max(ms, kMinimumBufferTime);
}

uint32_t OutgoingMessageQueue::bufferTime() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return bufferTime_;
}

void OutgoingMessageQueue::setStreamId(uint32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    streamId_ = id;
}

uint32_t OutgoingMessageQueue::spanLocked() const
{
    uint32_t start = kNone;
    uint32_t end = 0;
    if (!widenToQueueSpan(queues_, start, end))
        return 0;
    return end == start ? 1 : end - start;
}

uint32_t OutgoingMessageQueue::span() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return spanLocked();
}

void OutgoingMessageQueue::dropVideo(uint32_t now)
{
    for (media::StreamMessage* message : queues_[1])
        message->release();
    queues_[1].clear();
    waitForKeyframe_ = true;
    fullTime_ = now;
}

void OutgoingMessageQueue::enqueue(media::StreamMessage* message)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const int32_t kind = int32_t(message->kind());
        if (bufferTime_ == 0 || streamId_ == 0 || kind > 1) {
            message->release();
            return;
        }
        const uint32_t b = bufferTime_;
        const uint32_t s = spanLocked();
        const uint32_t now = clock_();
        bool refuseDisposable = false;
        if (s > 2 * b) {
            for (media::StreamMessage* audio : queues_[0])
                audio->release();
            queues_[0].clear();
            dropVideo(now);
        } else if (s > b + b / 2) {
            dropVideo(now);
        } else if (s > b) {
            fullTime_ = now;
            refuseDisposable = true;
        }
        if (kind == 1) {
            const int32_t nibble = frameNibble(*message);
            if ((refuseDisposable && nibble == 3) || (waitForKeyframe_ && nibble != 1)) {
                message->release();
                return;
            }
            waitForKeyframe_ = false;
        }
        queues_[size_t(kind)].push_back(message);
    }
    if (wake_)
        wake_();
}

bool OutgoingMessageQueue::offer(media::StreamMessage* message)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (bufferTime_ == 0 || streamId_ == 0)
            return false;
    }
    // The player's thread alone sets the queue up, and it is the one offering.
    enqueue(message);
    return true;
}

media::StreamMessage* OutgoingMessageQueue::dequeue(int32_t kind)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (bufferTime_ == 0 || kind < 0 || kind > 1 || queues_[size_t(kind)].empty())
        return nullptr;
    media::StreamMessage* message = queues_[size_t(kind)].front();
    queues_[size_t(kind)].pop_front();
    if (queues_[0].empty() && queues_[1].empty())
        emptyTime_ = clock_();
    return message;
}

media::StreamMessage* OutgoingMessageQueue::nextMessage(uint32_t kind)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (bufferTime_ == 0 || streamId_ == 0)
            return nullptr;
    }
    media::StreamMessage* message = dequeue(int32_t(kind));
    if (message)
        message->setStreamId(streamId_);
    return message;
}

double OutgoingMessageQueue::kindBytes(int32_t kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (kind < 0 || kind > 1)
        return 0;
    double total = 0;
    for (const media::StreamMessage* message : queues_[size_t(kind)])
        total += message->payloadSize();
    return total;
}

double OutgoingMessageQueue::kindSpan(int32_t kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (kind < 0 || kind > 1 || queues_[size_t(kind)].empty())
        return 0;
    const uint32_t head = queues_[size_t(kind)].front()->timestamp;
    const uint32_t tail = queues_[size_t(kind)].back()->timestamp;
    return head == tail || head == kNone ? 1 : double(tail - head);
}

std::vector<std::string> OutgoingMessageQueue::runNotifications()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int32_t now = int32_t(clock_());
    if (now - lastEventTime_ < 1000)
        return {};
    lastEventTime_ = now;
    std::vector<std::string> codes;
    auto take = [&](uint32_t& time, const char* code) {
        if (time == kNone)
            return;
        time = kNone;
        codes.push_back(code);
    };
    if (emptyTime_ < fullTime_) {
        take(emptyTime_, "NetStream.Buffer.Empty");
        take(fullTime_, "NetStream.Buffer.Full");
    } else {
        take(fullTime_, "NetStream.Buffer.Full");
        take(emptyTime_, "NetStream.Buffer.Empty");
    }
    return codes;
}

} // namespace net::stream
