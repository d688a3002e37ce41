#include "platform/ios/devices/IOSMicrophone.h"

#include "media/microphone/MicrophoneDevice.h"
#include "platform/host/audio/AudioQueue.h"
#include "platform/host/audio/AudioSession.h"
#include "platform/host/darwin/Threads.h"
#include "platform/ios/audio/AudioSession.h"
#include "platform/ios/audio/LinearPcmFormat.h"
#include "player/ScopedLock.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr timespec kIdleWait{0, 20000000};

} // namespace

IOSMicrophone::IOSMicrophone(media::MicrophoneDevice& device) : MicrophoneCapture(device)
{
    darwin::pthreadCondInit(&gathered_);
    audioSessionInitialize();
}

IOSMicrophone::~IOSMicrophone()
{
    stop();
    pthread_cond_destroy(&gathered_);
}

bool IOSMicrophone::start(int32_t bufferBytes)
{
    if (!listening_) {
        addInterruptionListener(&IOSMicrophone::onInterruption, this);
        listening_ = true;
        audioSessionAddRouteListener();
    }
    bufferSize_ = bufferBytes;
    lastStatus_ = openQueue();
    if (lastStatus_ != 0)
        return false;
    ++audioSessionState().captureCount;
    audioSessionApplySpeakerOverride();
    return true;
}

int32_t IOSMicrophone::openQueue()
{
    if (running_)
        return 0;
    if (!audioSessionState().initialised)
        return kSessionNotInitialised;
    if (at::AudioSession::shared().setActive(true) != 0) {
        stop();
        return 1;
    }
    sessionActivated_ = true;
    audioSessionSetCategory(at::kAudioSessionCategory_PlayAndRecord);
    const at::AudioStreamBasicDescription format = linearPcmFormat(device_.captureSampleRate(), device_.captureFormat());
    at::AudioQueue* queue = nullptr;
    at::OSStatus status = at::AudioQueue::newInput(format, &IOSMicrophone::onInputBuffer, this, &queue);
    if (status != 0) {
        stop();
        return status;
    }
    {
        player::ScopedLock hold(lock_);
        queue_ = queue;
        queueCreated_ = true;
    }
    for (at::AudioQueueBuffer*& buffer : buffers_) {
        status = queue->allocateBuffer(uint32_t(bufferSize_), &buffer);
        if (status == 0)
            status = queue->enqueueBufferWithParameters(buffer, nullptr);
        if (status != 0) {
            stop();
            return status;
        }
    }
    status = queue->start();
    if (status != 0) {
        stop();
        return status;
    }
    running_ = true;
    return 0;
}

std::unique_ptr<IOSMicrophone::Chunk> IOSMicrophone::takeChunk()
{
    if (!free_.empty()) {
        std::unique_ptr<Chunk> chunk = std::move(free_.front());
        free_.erase(free_.begin());
        chunk->fill = 0;
        return chunk;
    }
    return std::make_unique<Chunk>(bufferSize_);
}

void IOSMicrophone::append(const uint8_t* bytes, uint32_t count)
{
    while (count > 0) {
        if (!filling_)
            filling_ = takeChunk();
        const auto take = std::min<uint32_t>(count, uint32_t(filling_->capacity - filling_->fill));
        std::memcpy(filling_->data.get() + filling_->fill, bytes, take);
        filling_->fill += int32_t(take);
        bytes += take;
        count -= take;
        if (filling_->fill == filling_->capacity) {
            ready_.push_back(std::move(filling_));
            ++chunksGathered_;
            pthread_cond_broadcast(&gathered_);
        }
    }
}

void IOSMicrophone::onInputBuffer(void* self, at::AudioQueue* queue, at::AudioQueueBuffer* buffer,
                                  const at::AudioTimeStamp*, uint32_t packets)
{
    auto* microphone = static_cast<IOSMicrophone*>(self);
    {
        player::ScopedLock hold(microphone->lock_);
        // A queue being stopped takes its buffers back.
        if (queue != microphone->queue_)
            return;
        if (packets > 0)
            microphone->append(static_cast<const uint8_t*>(buffer->audioData), buffer->audioDataByteSize);
    }
    buffer->audioDataByteSize = 0;
    // The queue's own thread cannot dispose of its queue: a buffer that cannot go back stops it,
    // and the next stop disposes of it.
    if (queue->enqueueBufferWithParameters(buffer, nullptr) != 0)
        queue->stop(true);
}

bool IOSMicrophone::read(int16_t* samples, bool& gotData, bool& flag)
{
    gotData = false;
    flag = false;
    std::unique_ptr<Chunk> chunk;
    {
        player::ScopedLock hold(lock_);
        if (!ready_.empty()) {
            chunk = std::move(ready_.front());
            ready_.pop_front();
        } else {
            // Empty-handed either way: the caller comes back at once for what woke it.
            darwin::pthreadCondTimedwaitRelative(&gathered_, lock_.nativeMutex(), &kIdleWait);
        }
    }
    if (chunk) {
        std::memcpy(samples, chunk->data.get(), size_t(chunk->capacity));
        gotData = true;
        player::ScopedLock hold(lock_);
        free_.push_back(std::move(chunk));
    }
    return !device_.stopRequested();
}

uint64_t IOSMicrophone::chunksGathered()
{
    player::ScopedLock hold(lock_);
    return chunksGathered_;
}

void IOSMicrophone::stop()
{
    if (listening_) {
        removeInterruptionListener(&IOSMicrophone::onInterruption, this);
        listening_ = false;
    }
    at::AudioQueue* queue;
    {
        player::ScopedLock hold(lock_);
        queue = queueCreated_ ? queue_ : nullptr;
        queue_ = nullptr;
        queueCreated_ = false;
    }
    if (queue) {
        if (running_) {
            running_ = false;
            queue->flush();
            queue->stop(true);
            AudioSessionState& session = audioSessionState();
            if (--session.captureCount == 0) {
                if (session.playbackMode == 0)
                    audioSessionSetCategory(at::kAudioSessionCategory_MediaPlayback);
                else if (session.playbackMode == 2)
                    audioSessionSetCategory(at::kAudioSessionCategory_AmbientSound);
            }
        }
        // Outside the lock: disposing waits for a callback in progress, which takes it.
        queue->dispose(true);
    }
    running_ = false;
    if (sessionActivated_) {
        sessionActivated_ = false;
        if (!at::AudioSession::shared().routeHasInputsOrOutputs())
            at::AudioSession::shared().setActive(false);
    }
    player::ScopedLock hold(lock_);
    ready_.clear();
    free_.clear();
    filling_.reset();
}

void IOSMicrophone::onInterruption(void* self, uint32_t state)
{
    auto* microphone = static_cast<IOSMicrophone*>(self);
    if (state != at::kAudioSessionEndInterruption)
        return;
    at::AudioQueue* queue;
    {
        player::ScopedLock hold(microphone->lock_);
        queue = microphone->queue_;
    }
    uint32_t running = 0;
    if (!queue || queue->getProperty(at::kAudioQueueProperty_IsRunning, &running) != 0 || !running)
        return;
    at::AudioSession::shared().setActive(true);
    if (queue->start() != 0)
        microphone->stop();
}

} // namespace platform
