#include "media/sound/AudioQueueStreamOutput.h"

#include "media/sound/SoundData.h"
#include "media/sound/StreamAudioPlayer.h"
#include "platform/host/audio/AudioQueue.h"

#include <algorithm>
#include <cstring>

namespace media {

namespace at = platform::at;

namespace {

// Fewer waiting buffers than this make a voice player decode ahead.
constexpr size_t kDecodeAheadBelow = 5;
constexpr int kDecodeAheadCalls = 2;

} // namespace

AudioQueueStreamOutput::AudioQueueStreamOutput(StreamAudioPlayer& player) : player_(player) {}

AudioQueueStreamOutput::~AudioQueueStreamOutput()
{
    shutdown();
}

bool AudioQueueStreamOutput::start()
{
    started_ = true;
    if (!paused_)
        openQueue();
    return true;
}

void AudioQueueStreamOutput::openQueue()
{
    std::unique_lock hold(lock_);
    if (running_)
        return;
    const uint32_t format = player_.format();
    at::AudioStreamBasicDescription description;
    description.sampleRate = player_.sampleRate();
    description.formatID = at::kAudioFormatLinearPCM;
    description.formatFlags = at::kAudioFormatFlagIsSignedInteger | at::kAudioFormatFlagIsPacked;
    description.channelsPerFrame = uint32_t(soundformat::channels(format));
    description.bitsPerChannel = soundformat::sixteenBit(format) ? 16 : 8;
    description.framesPerPacket = 1;
    description.bytesPerFrame = description.bytesPerPacket = description.channelsPerFrame * description.bitsPerChannel / 8;
    const uint32_t codec = soundformat::codec(format);
    const bool shortBuffers =
        codec == soundformat::kG711Alaw || codec == soundformat::kG711Ulaw || codec == soundformat::kSpeex;
    bufferSize_ = uint32_t(double(description.channelsPerFrame) * description.sampleRate * description.bitsPerChannel / 8
                           * (shortBuffers ? 0.04 : 0.1));
    // Whole frames only, so a queue buffer never splits one.
    bufferSize_ -= bufferSize_ % description.bytesPerFrame;

    at::AudioQueue* queue = nullptr;
    if (at::AudioQueue::newOutput(description, &AudioQueueStreamOutput::fillCallback, this, &queue) != 0)
        return;
    if (queue->setParameter(at::kAudioQueueParam_Volume, 1.0f) != 0) {
        queue->dispose(true);
        return;
    }
    for (int i = 0; i < kQueueBuffers; ++i) {
        if (queue->allocateBuffer(bufferSize_, &buffers_[i]) != 0) {
            queue->dispose(true);
            return;
        }
        buffers_[i]->userData = i;
    }
    queue_ = queue;
    running_ = true;
    hold.unlock();
    // Primed on this thread before the queue starts: the queue thread cannot call back yet.
    for (at::AudioQueueBuffer* buffer : buffers_)
        fill(queue, buffer, true);
    hold.lock();
    if (queue->start() != 0) {
        running_ = false;
        queue_ = nullptr;
        hold.unlock();
        queue->dispose(false);
    }
}

void AudioQueueStreamOutput::fillCallback(void* self, at::AudioQueue* queue, at::AudioQueueBuffer* buffer)
{
    static_cast<AudioQueueStreamOutput*>(self)->fill(queue, buffer, false);
}

void AudioQueueStreamOutput::fill(at::AudioQueue* queue, at::AudioQueueBuffer* buffer, bool priming)
{
    auto* bytes = static_cast<uint8_t*>(buffer->audioData);
    buffer->audioDataByteSize = 0;
    {
        std::lock_guard hold(lock_);
        if (!running_ || queue != queue_)
            return;
        if (paused_) {
            std::memset(bytes, 0, bufferSize_);
            buffer->audioDataByteSize = bufferSize_;
        } else {
            uint32_t used = 0;
            while (!ready_.empty() && uint32_t(ready_.front()->length) <= buffer->audioDataBytesCapacity - used) {
                StreamAudioBuffer* ready = ready_.front();
                ready_.pop_front();
                std::memcpy(bytes + used, ready->data.get(), size_t(ready->length));
                used += uint32_t(ready->length);
                player_.bufferDone(ready);
            }
            if (used == 0) {
                used = bufferSize_ / 2;
                std::memset(bytes, 0, used);
            }
            buffer->audioDataByteSize = used;
            // Priming decodes nothing ahead: a voice player's jitter buffer would run ahead of the
            // packets by the whole queue at once and take the next ones for late.
            const bool decodeAhead = !priming && ready_.size() < kDecodeAheadBelow;
            for (int call = 0; decodeAhead && call < kDecodeAheadCalls; ++call) {
                StreamAudioBuffer* ahead = player_.outputBuffer(int32_t(bufferSize_));
                if (!ahead)
                    break;
                if (player_.fillForOutput(ahead) <= 0) {
                    player_.releaseBuffer(ahead);
                    break;
                }
                ready_.push_back(ahead);
            }
        }
    }
    if (queue->enqueueBufferWithParameters(buffer, nullptr) != 0)
        queue->stop(false);
}

void AudioQueueStreamOutput::resume()
{
    paused_ = false;
    if (started_)
        openQueue();
}

void AudioQueueStreamOutput::enqueue(StreamAudioBuffer* buffer)
{
    // A paused output keeps what arrives for when it resumes: dropping it would lose its buffer.
    std::lock_guard hold(lock_);
    ready_.push_back(buffer);
}

void AudioQueueStreamOutput::stop()
{
    std::deque<StreamAudioBuffer*> waiting;
    at::AudioQueue* queue = nullptr;
    started_ = false;
    {
        std::lock_guard hold(lock_);
        queue = running_ ? queue_ : nullptr;
        running_ = false;
        queue_ = nullptr;
        waiting.swap(ready_);
    }
    // Disposing waits for a fill in progress, which needs the lock.
    if (queue) {
        queue->stop(true);
        queue->dispose(true);
    }
    for (StreamAudioBuffer* buffer : waiting)
        player_.bufferDone(buffer);
}

void AudioQueueStreamOutput::shutdown()
{
    stop();
}

} // namespace media
