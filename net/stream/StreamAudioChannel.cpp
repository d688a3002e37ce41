#include "net/stream/StreamAudioChannel.h"

#include "platform/host/audio/AudioQueue.h"

#include <algorithm>
#include <cstring>

namespace net::stream {

namespace at = platform::at;

StreamAudioChannel::StreamAudioChannel(const FormatDetails& details, Pull pull, Clock clock)
    : details_(details), pull_(std::move(pull)), clock_(std::move(clock))
{
    const uint32_t channels = details.channels == 1 ? 1 : 2;
    const uint32_t bits = details.bytesPerSample == 1 ? 8 : 16;
    frameBytes_ = channels * bits / 8;
    rateShift_ = 3 - details.rateIndex();
    at::AudioStreamBasicDescription description;
    description.sampleRate = details.sampleRate;
    description.formatID = at::kAudioFormatLinearPCM;
    description.formatFlags = at::kAudioFormatFlagIsSignedInteger | at::kAudioFormatFlagIsPacked;
    description.channelsPerFrame = channels;
    description.bitsPerChannel = bits;
    description.framesPerPacket = 1;
    description.bytesPerFrame = description.bytesPerPacket = channels * bits / 8;
    const uint32_t frames = std::max<uint32_t>(1, uint32_t(details.sampleRate) * kBufferMs / 1000);
    bufferBytes_ = frames * description.bytesPerFrame;
    at::AudioQueue* queue = nullptr;
    if (at::AudioQueue::newOutput(description, &StreamAudioChannel::refillCallback, this, &queue) != 0)
        return;
    at::AudioQueueBuffer* buffers[kBuffers] = {};
    for (at::AudioQueueBuffer*& buffer : buffers) {
        if (queue->allocateBuffer(bufferBytes_, &buffer) != 0) {
            queue->dispose(true);
            return;
        }
    }
    // Primed from the pull before the queue runs (its thread cannot call back yet): sound already
    // decoded starts at once instead of behind a queue of silence.
    for (at::AudioQueueBuffer* buffer : buffers) {
        refill(buffer);
        queue->enqueueBufferWithParameters(buffer, nullptr);
    }
    playingSince_ = clock_();
    if (queue->start() != 0) {
        queue->dispose(true);
        return;
    }
    queue_ = queue;
}

StreamAudioChannel::~StreamAudioChannel()
{
    if (queue_)
        queue_->dispose(true);
}

double StreamAudioChannel::soundedSamples(uint32_t now) const
{
    std::lock_guard<std::mutex> hold(countLock_);
    const int64_t playing = inFlight_.empty() ? 0 : int64_t(inFlight_.front()) << rateShift_;
    const int64_t since = int64_t(int32_t(now - playingSince_)) * 441 / 10;
    return double(soundedSamples_ + std::clamp<int64_t>(since, 0, playing));
}

void StreamAudioChannel::rebase(int64_t samples)
{
    std::lock_guard<std::mutex> hold(countLock_);
    soundedSamples_ -= samples;
}

void StreamAudioChannel::refillCallback(void* self, at::AudioQueue* queue, at::AudioQueueBuffer* buffer)
{
    auto* channel = static_cast<StreamAudioChannel*>(self);
    {
        // The buffer back has played out: its sound has sounded, and the next one plays from now.
        std::lock_guard<std::mutex> hold(channel->countLock_);
        if (!channel->inFlight_.empty()) {
            channel->soundedSamples_ += int64_t(channel->inFlight_.front()) << channel->rateShift_;
            channel->inFlight_.pop_front();
        }
        channel->playingSince_ = channel->clock_();
    }
    channel->refill(buffer);
    queue->enqueueBufferWithParameters(buffer, nullptr);
}

void StreamAudioChannel::refill(at::AudioQueueBuffer* buffer)
{
    auto* bytes = static_cast<uint8_t*>(buffer->audioData);
    const int32_t lead = sounded_ ? 0 : kBuffers * int32_t(bufferBytes_);
    const int32_t got = std::clamp(pull_(*this, bytes, int32_t(bufferBytes_), lead), 0, int32_t(bufferBytes_));
    {
        std::lock_guard<std::mutex> hold(countLock_);
        inFlight_.push_back(got / int32_t(frameBytes_));
    }
    sounded_ = sounded_.load() || got > 0;
    dryRefills_ = got > 0 ? 0 : dryRefills_.load() + 1;
    // 8-bit PCM is unsigned in the stream's formats: its silence is the midpoint.
    std::memset(bytes + got, details_.bytesPerSample == 1 ? 0x80 : 0, bufferBytes_ - uint32_t(got));
    buffer->audioDataByteSize = bufferBytes_;
}

} // namespace net::stream
