#include "media/microphone/AudioQueueMicrophoneCapture.h"

#include "media/microphone/MicrophoneDevice.h"
#include "media/sound/SoundData.h"
#include "platform/host/audio/AudioQueue.h"
#include "platform/host/core/Clock.h"

#include <cstring>

namespace media {

namespace at = platform::at;

namespace {

constexpr uint64_t kIdleWaitNanoseconds = 20000000;

} // namespace

AudioQueueMicrophoneCapture::~AudioQueueMicrophoneCapture()
{
    stop();
}

bool AudioQueueMicrophoneCapture::start(int32_t bufferBytes)
{
    if (bufferBytes <= 0)
        return false;
    std::unique_lock hold(lock_);
    if (running_)
        return true;
    const uint32_t format = device_.captureFormat();
    at::AudioStreamBasicDescription description;
    description.sampleRate = device_.captureSampleRate();
    description.formatID = at::kAudioFormatLinearPCM;
    description.formatFlags = at::kAudioFormatFlagIsSignedInteger | at::kAudioFormatFlagIsPacked;
    description.channelsPerFrame = soundformat::stereo(format) ? 2 : 1;
    description.bitsPerChannel = soundformat::sixteenBit(format) ? 16 : 8;
    description.framesPerPacket = 1;
    description.bytesPerFrame = description.bytesPerPacket = description.channelsPerFrame * description.bitsPerChannel / 8;
    at::AudioQueue* queue = nullptr;
    if (at::AudioQueue::newInput(description, &AudioQueueMicrophoneCapture::inputCallback, this, &queue) != 0)
        return false;
    for (int i = 0; i < kQueueBuffers; ++i) {
        at::AudioQueueBuffer* buffer = nullptr;
        if (queue->allocateBuffer(uint32_t(bufferBytes), &buffer) != 0
            || queue->enqueueBufferWithParameters(buffer, nullptr) != 0) {
            queue->dispose(true);
            return false;
        }
    }
    bufferBytes_ = bufferBytes;
    filling_.clear();
    ready_.clear();
    queue_ = queue;
    running_ = true;
    if (queue->start() != 0) {
        running_ = false;
        queue_ = nullptr;
        hold.unlock();
        queue->dispose(true);
        return false;
    }
    return true;
}

void AudioQueueMicrophoneCapture::inputCallback(void* self, at::AudioQueue* queue, at::AudioQueueBuffer* buffer,
                                                const at::AudioTimeStamp*, uint32_t packets)
{
    auto* capture = static_cast<AudioQueueMicrophoneCapture*>(self);
    {
        std::lock_guard hold(capture->lock_);
        if (!capture->running_ || queue != capture->queue_)
            return;
        if (packets > 0) {
            const auto* bytes = static_cast<const uint8_t*>(buffer->audioData);
            for (uint32_t at = 0; at < buffer->audioDataByteSize;) {
                const auto take = std::min<size_t>(buffer->audioDataByteSize - at,
                                                   size_t(capture->bufferBytes_) - capture->filling_.size());
                capture->filling_.insert(capture->filling_.end(), bytes + at, bytes + at + take);
                at += uint32_t(take);
                if (capture->filling_.size() == size_t(capture->bufferBytes_)) {
                    capture->ready_.push_back(std::move(capture->filling_));
                    capture->filling_.clear();
                }
            }
        }
    }
    buffer->audioDataByteSize = 0;
    queue->enqueueBufferWithParameters(buffer, nullptr);
}

bool AudioQueueMicrophoneCapture::read(int16_t* samples, bool& gotData, bool& flag)
{
    gotData = false;
    flag = false;
    {
        std::lock_guard hold(lock_);
        if (!ready_.empty()) {
            std::memcpy(samples, ready_.front().data(), ready_.front().size());
            ready_.pop_front();
            gotData = true;
        }
    }
    if (!gotData)
        platform::host::Clock::current().sleepFor(kIdleWaitNanoseconds);
    return !device_.stopRequested();
}

void AudioQueueMicrophoneCapture::stop()
{
    at::AudioQueue* queue = nullptr;
    {
        std::lock_guard hold(lock_);
        queue = queue_;
        queue_ = nullptr;
        running_ = false;
        filling_.clear();
        ready_.clear();
    }
    if (queue) {
        queue->stop(true);
        queue->dispose(true);
    }
}

} // namespace media
