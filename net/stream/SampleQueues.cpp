#include "net/stream/SampleQueues.h"

#include "media/sound/StreamMessage.h"
#include "net/stream/QueueSpan.h"

#include <algorithm>
#include <cstring>

namespace net::stream {

namespace {

constexpr int32_t kAacFormat = 10;
// Formats whose tag body carries a packet type byte after the sound byte.
constexpr int32_t kPacketTypedFormat = 13;
constexpr int32_t kAvcCodec = 7;
constexpr int32_t kInfoFrame = 5;

bool isDisposable(const media::StreamMessage& message)
{
    return message.payloadSize() > 0 && (message.payload()[0] & 0xf0) == 0x30;
}

} // namespace

StreamSample::~StreamSample()
{
    if (message)
        message->release();
}

StreamSample* StreamSample::wrap(media::StreamMessage* message)
{
    const bool video = message->kind() == media::StreamMessage::Kind::kVideo;
    const uint8_t* bytes = message->payload();
    const int32_t size = message->payloadSize();
    int32_t frameType = kNoFrameType;
    int32_t kind = video ? kVideo : kAudio;
    uint8_t header = 0;
    if (video) {
        const int32_t nibble = size > 0 ? bytes[0] >> 4 : 0;
        const int32_t codec = size > 0 ? bytes[0] & 15 : 0;
        if (nibble == kInfoFrame)
            return nullptr;
        header = codec == kAvcCodec ? 5 : 1;
        if (codec == kAvcCodec && size > 1 && (bytes[1] == 0 || bytes[1] == 2))
            frameType = kConfiguration;
        else if (nibble >= kKeyframe && nibble <= kDisposableFrame)
            frameType = nibble;
    } else if (size == 0) {
        kind = kAudioMarker;
    } else {
        const int32_t format = bytes[0] >> 4;
        header = format == kAacFormat || format == kPacketTypedFormat ? 2 : 1;
        if (format == kAacFormat && size > 1 && bytes[1] == 0)
            frameType = kConfiguration;
    }
    auto* sample = new StreamSample;
    sample->kind = kind;
    sample->decodeTime = int32_t(message->timestamp);
    sample->length = size;
    sample->frameType = frameType;
    sample->payload = size > 0 ? bytes : nullptr;
    sample->headerLength = header;
    sample->message = message;
    return sample;
}

StreamSample* StreamSample::make(int32_t kind, int32_t decodeTime, int32_t frameType, const uint8_t* bytes, int32_t length)
{
    auto* sample = new StreamSample;
    sample->kind = kind;
    sample->decodeTime = decodeTime;
    sample->frameType = frameType;
    if (bytes && length > 0) {
        sample->own_ = std::make_unique<uint8_t[]>(size_t(length));
        std::memcpy(sample->own_.get(), bytes, size_t(length));
        sample->payload = sample->own_.get();
        sample->length = length;
    }
    return sample;
}

void StreamSample::release()
{
    if (count_.fetch_sub(1) == 1)
        delete this;
}

int32_t StreamSample::presentationTime() const
{
    if (kind != kVideo || !message || message->payloadSize() < 5 || (message->payload()[0] & 15) != kAvcCodec)
        return decodeTime;
    const uint8_t* p = message->payload() + 2;
    int32_t offset = int32_t(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    if (offset & 0x800000)
        offset -= 0x1000000;
    return int32_t(message->timestamp) + offset;
}

// --- DecoderInputQueue ---

void DecoderInputQueue::push(StreamSample* sample)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    samples_.push_back(sample);
    bytes_ += sample->length;
}

StreamSample* DecoderInputQueue::popOldest()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (samples_.empty())
        return nullptr;
    StreamSample* sample = samples_.front();
    samples_.pop_front();
    bytes_ -= sample->length;
    return sample;
}

StreamSample* DecoderInputQueue::takeForTime(int32_t t, int32_t& dropped)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    dropped = 0;
    if (samples_.empty())
        return nullptr;
    size_t stop = 0;
    while (stop + 1 < samples_.size() && samples_[stop]->frameType != StreamSample::kConfiguration && samples_[stop]->presentationTime() < t)
        ++stop;
    if (samples_[stop]->presentationTime() > t && stop > 0)
        --stop;
    size_t choice = stop;
    if (samples_[stop]->frameType != StreamSample::kConfiguration) {
        while (choice > 0 && samples_[choice]->frameType != StreamSample::kKeyframe)
            --choice;
    }
    for (size_t i = 0; i < choice; ++i) {
        StreamSample* old = samples_.front();
        samples_.pop_front();
        bytes_ -= old->length;
        old->release();
        ++dropped;
    }
    StreamSample* sample = samples_.front();
    samples_.pop_front();
    bytes_ -= sample->length;
    return sample;
}

void DecoderInputQueue::flush(bool keepMarker)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    StreamSample* kept = nullptr;
    if (keepMarker) {
        for (auto at = samples_.rbegin(); at != samples_.rend(); ++at) {
            if ((*at)->kind == StreamSample::kAudioFormatChange || (*at)->kind == StreamSample::kVideoFormatChange) {
                kept = *at;
                break;
            }
        }
    }
    for (StreamSample* sample : samples_) {
        if (sample != kept)
            sample->release();
    }
    samples_.clear();
    bytes_ = 0;
    if (kept) {
        samples_.push_back(kept);
        bytes_ = kept->length;
    }
}

uint32_t DecoderInputQueue::span() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return samples_.empty() ? 0 : uint32_t(samples_.back()->decodeTime - samples_.front()->decodeTime);
}

int32_t DecoderInputQueue::bytes() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return bytes_;
}

size_t DecoderInputQueue::size() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return samples_.size();
}

// --- DecoderReplayQueue ---

void DecoderReplayQueue::add(StreamSample* sample, bool force)
{
    if (!force && bytes_ > kBudget) {
        dropDisposableBefore(0x7fffffff);
        if (bytes_ > kBudget) {
            if (keyframes_.size() >= 2) {
                dropFirstGop();
            } else if (sample->frameType == StreamSample::kKeyframe) {
                if (!video_.empty())
                    clearVideo();
                else
                    clear();
            } else if (sample->kind == StreamSample::kVideo || bytes_ > kHardLimit) {
                return;
            }
        }
    }
    sample->addRef();
    if (sample->frameType == StreamSample::kKeyframe)
        keyframes_.push_back(uint32_t(video_.size()));
    if (sample->kind == StreamSample::kAudio || sample->kind == StreamSample::kAudioMarker)
        audio_.push_back(sample);
    else
        video_.push_back(sample);
    bytes_ += uint32_t(sample->length);
}

void DecoderReplayQueue::trimTo(int32_t t)
{
    size_t last = audio_.size();
    for (size_t i = 0; i < audio_.size(); ++i) {
        if (audio_[i]->decodeTime <= t)
            last = i;
    }
    if (last != audio_.size() && last >= 1) {
        for (size_t i = 0; i < last; ++i) {
            bytes_ -= uint32_t(audio_[i]->length);
            audio_[i]->release();
        }
        audio_.erase(audio_.begin(), audio_.begin() + ptrdiff_t(last));
    }
    if (keyframes_.size() >= 2 && video_[keyframes_[1]]->decodeTime <= t)
        dropFirstGop();
    dropDisposableBefore(t);
}

void DecoderReplayQueue::dropDisposableBefore(int32_t t)
{
    for (size_t i = video_.size(); i-- > 0;) {
        StreamSample* sample = video_[i];
        if (sample->frameType != StreamSample::kDisposableFrame || sample->presentationTime() >= t)
            continue;
        bytes_ -= uint32_t(sample->length);
        sample->release();
        video_.erase(video_.begin() + ptrdiff_t(i));
        for (uint32_t& entry : keyframes_) {
            if (entry > i)
                --entry;
        }
    }
}

void DecoderReplayQueue::dropFirstGop()
{
    if (keyframes_.size() < 2)
        return;
    const uint32_t k = keyframes_[1];
    for (uint32_t i = 0; i < k; ++i) {
        StreamSample* sample = video_[i];
        bytes_ -= uint32_t(sample->length);
        if (sample->frameType == StreamSample::kConfiguration) {
            if (held_)
                held_->release();
            held_ = sample;
        } else {
            sample->release();
        }
    }
    video_.erase(video_.begin(), video_.begin() + ptrdiff_t(k));
    keyframes_.erase(keyframes_.begin());
    for (uint32_t& entry : keyframes_)
        entry -= k;
}

void DecoderReplayQueue::clearVideo()
{
    for (StreamSample* sample : video_) {
        bytes_ -= uint32_t(sample->length);
        sample->release();
    }
    video_.clear();
    keyframes_.clear();
    if (held_)
        held_->release();
    held_ = nullptr;
}

void DecoderReplayQueue::clear()
{
    clearVideo();
    for (StreamSample* sample : audio_)
        sample->release();
    audio_.clear();
    bytes_ = 0;
}

void DecoderReplayQueue::refill(std::vector<StreamSample*>& target) const
{
    auto append = [&target](StreamSample* sample) {
        sample->addRef();
        target.push_back(sample);
    };
    if (held_)
        append(held_);
    std::for_each(video_.begin(), video_.end(), append);
    std::for_each(audio_.begin(), audio_.end(), append);
}

// --- HeldMessageQueue ---

HeldMessageQueue::HeldMessageQueue(Clock clock, Gate refuses) : clock_(std::move(clock)), refuses_(std::move(refuses)) {}

void HeldMessageQueue::enqueue(media::StreamMessage* message)
{
    std::unique_lock<std::recursive_mutex> hold(lock_);
    if (refuses_ && refuses_()) {
        message->release();
        return;
    }
    lastArrival_ = int32_t(clock_());
    auto& queue = queues_[size_t(message->kind())];
    // The timeline went back: what was held of the kind is stale. One message a lock hold, so
    // the feeder is not kept out for the whole queue.
    if (!queue.empty() && int32_t(message->timestamp) < int32_t(queue.back()->timestamp)) {
        while (!queue.empty()) {
            media::StreamMessage* old = queue.front();
            queue.pop_front();
            hold.unlock();
            old->release();
            hold.lock();
        }
        lastArrival_ = int32_t(clock_());
    }
    queue.push_back(message);
}

media::StreamMessage* HeldMessageQueue::takeDue(int32_t kind, uint32_t t)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto& queue = queues_[size_t(kind)];
    if (kind != int32_t(media::StreamMessage::Kind::kVideo))
        return queue.empty() || queue.front()->timestamp > t ? nullptr : popHead(kind);
    media::StreamMessage* result = nullptr;
    while (!queue.empty() && queue.front()->timestamp <= t) {
        if (result)
            result->release();
        result = queue.front();
        queue.pop_front();
        if (!isDisposable(*result) || queue.empty())
            break;
    }
    return result;
}

media::StreamMessage* HeldMessageQueue::peek(int32_t kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return queues_[size_t(kind)].empty() ? nullptr : queues_[size_t(kind)].front();
}

media::StreamMessage* HeldMessageQueue::peekSecond(int32_t kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return queues_[size_t(kind)].size() < 2 ? nullptr : queues_[size_t(kind)][1];
}

media::StreamMessage* HeldMessageQueue::popHead(int32_t kind)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto& queue = queues_[size_t(kind)];
    if (queue.empty())
        return nullptr;
    media::StreamMessage* head = queue.front();
    queue.pop_front();
    return head;
}

void HeldMessageQueue::clear()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto& queue : queues_) {
        for (media::StreamMessage* message : queue)
            message->release();
        queue.clear();
    }
    lastArrival_ = 0;
}

uint32_t HeldMessageQueue::span() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uint32_t start = 0xffffffff;
    uint32_t end = 0;
    if (!widenToQueueSpan(queues_, start, end))
        return 0;
    return end == start ? 1 : end - start;
}

double HeldMessageQueue::bytes(int32_t kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    double total = 0;
    for (const media::StreamMessage* message : queues_[size_t(kind)])
        total += message->payloadSize();
    return total;
}

double HeldMessageQueue::kindSpan(int32_t kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto& queue = queues_[size_t(kind)];
    if (queue.empty())
        return 0;
    const uint32_t head = queue.front()->timestamp;
    const uint32_t tail = queue.back()->timestamp;
    return head == tail || head == 0xffffffff ? 1 : double(tail - head);
}

int32_t HeldMessageQueue::idleTime() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return lastArrival_ <= 0 ? 0 : int32_t(clock_()) - lastArrival_;
}

} // namespace net::stream
