#include "platform/ios/audio/AudioQueueStreamOutput.h"

#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "media/sound/SoundData.h"
#include "media/sound/StreamAudioPlayer.h"
#include "platform/host/audio/AudioQueue.h"
#include "platform/host/audio/AudioSession.h"
#include "platform/ios/audio/AudioSession.h"
#include "platform/ios/audio/LinearPcmFormat.h"
#include "player/ScopedLock.h"

#include <csetjmp>
#include <cstring>

namespace platform {

namespace soundformat = media::soundformat;
using media::StreamAudioBuffer;

namespace {

// A fill decodes ahead while no more frames than this wait, and at most twice.
constexpr size_t kDecodeAheadAtMost = 4;
constexpr size_t kDecodeAheadWhileAtMost = 5;
constexpr int kDecodeAheadCalls = 2;

} // namespace

std::unique_ptr<AudioQueueStreamOutput> AudioQueueStreamOutput::create(media::StreamAudioPlayer& player)
{
    return std::make_unique<AudioQueueStreamOutput>(player);
}

AudioQueueStreamOutput::AudioQueueStreamOutput(media::StreamAudioPlayer& player, QueueMaker makeQueue)
    : player_(player), makeQueue_(makeQueue)
{
    audioSessionInitialize();
}

AudioQueueStreamOutput::~AudioQueueStreamOutput()
{
    shutdown();
}

bool AudioQueueStreamOutput::start()
{
    if (!listening_) {
        addInterruptionListener(&AudioQueueStreamOutput::onInterruption, this);
        listening_ = true;
    }
    audioSessionAddRouteListener();
    started_ = true;
    if (!paused_)
        openQueue();
    return true;
}

void AudioQueueStreamOutput::openQueue()
{
    player::ScopedLock hold(lock_);
    if (running_)
        return;
    const uint32_t format = player_.format();
    const at::AudioStreamBasicDescription description = linearPcmFormat(player_.sampleRate(), format);
    const uint32_t codec = soundformat::codec(format);
    const bool voice = codec == soundformat::kG711Alaw || codec == soundformat::kG711Ulaw || codec == soundformat::kSpeex;
    bufferSize_ = uint32_t(double(description.channelsPerFrame) * description.sampleRate * description.bitsPerChannel / 8
                           * (voice ? 0.04 : 0.1));
    // Whole frames only: at 11025 Hz mono 16-bit 100 ms is 2205 bytes, and a buffer ending inside
    // a sample would shift every later one by a byte.
    bufferSize_ -= bufferSize_ % description.bytesPerFrame;

    at::AudioQueue* queue = nullptr;
    if (makeQueue_(description, &AudioQueueStreamOutput::fillCallback, this, &queue) != 0)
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
    for (at::AudioQueueBuffer* buffer : buffers_)
        fill(queue, buffer, true);
    if (queue->start() != 0) {
        running_ = false;
        queue_ = nullptr;
        queue->dispose(false);
    }
}

void AudioQueueStreamOutput::fillCallback(void* self, at::AudioQueue* queue, at::AudioQueueBuffer* buffer)
{
    static_cast<AudioQueueStreamOutput*>(self)->fill(queue, buffer, false);
}

void AudioQueueStreamOutput::fill(at::AudioQueue* queue, at::AudioQueueBuffer* buffer, bool priming)
{
    // Decoding ahead enters the runtime: the queue's thread does so only while the heap admits it.
    gc::platformEntryLock().lock();
    if (gc::GCHeap::entryRefused()) {
        gc::platformEntryLock().unlock();
        return;
    }
    gc::HeapEntryFrame frame;
    gc::platformEntryLock().unlock();
    if (setjmp(frame.jumpBuffer()) != 0)
        return;
    bool enqueue;
    {
        player::ScopedLock hold(lock_);
        enqueue = running_ && queue == queue_;
        if (enqueue)
            fillUnderLock(buffer, priming);
    }
    if (enqueue && queue->enqueueBufferWithParameters(buffer, nullptr) != 0)
        queue->stop(false);
}

void AudioQueueStreamOutput::fillUnderLock(at::AudioQueueBuffer* buffer, bool priming)
{
    auto* bytes = static_cast<uint8_t*>(buffer->audioData);
    buffer->audioDataByteSize = 0;
    if (paused_) {
        std::memset(bytes, 0, bufferSize_);
        buffer->audioDataByteSize = bufferSize_;
        return;
    }
    uint32_t used = 0;
    const uint32_t room = buffer->audioDataBytesCapacity;
    while (StreamAudioBuffer* frame = readyHead_) {
        const uint32_t left = uint32_t(frame->length) - headCopied_;
        const bool fits = left <= room - used;
        // A frame waits for an empty buffer; one longer than that plays across buffers, since
        // waiting would hold it, and the stream behind it, for ever.
        if (!fits && used > 0)
            break;
        const uint32_t taken = fits ? left : room;
        std::memcpy(bytes + used, frame->data.get() + headCopied_, taken);
        used += taken;
        if (!fits) {
            headCopied_ += taken;
            break;
        }
        headCopied_ = 0;
        popReady();
        player_.bufferDone(frame);
    }
    if (used == 0) {
        used = bufferSize_ / 2;
        std::memset(bytes, 0, used);
    }
    buffer->audioDataByteSize = used;
    // Priming decodes nothing ahead: a voice player's jitter buffer would run ahead of the packets
    // by the whole queue at once and take the next ones for late.
    if (priming || readyCount_ > kDecodeAheadAtMost)
        return;
    for (int call = 0; call < kDecodeAheadCalls && readyCount_ <= kDecodeAheadWhileAtMost; ++call) {
        StreamAudioBuffer* ahead = player_.outputBuffer(int32_t(bufferSize_));
        if (!ahead)
            break;
        if (player_.fillForOutput(ahead) <= 0) {
            player_.releaseBuffer(ahead);
            break;
        }
        pushReady(ahead);
    }
}

void AudioQueueStreamOutput::pushReady(StreamAudioBuffer* frame)
{
    frame->nextReady = nullptr;
    if (readyTail_)
        readyTail_->nextReady = frame;
    else
        readyHead_ = frame;
    readyTail_ = frame;
    ++readyCount_;
}

StreamAudioBuffer* AudioQueueStreamOutput::popReady()
{
    StreamAudioBuffer* frame = readyHead_;
    readyHead_ = frame->nextReady;
    if (!readyHead_)
        readyTail_ = nullptr;
    frame->nextReady = nullptr;
    --readyCount_;
    return frame;
}

void AudioQueueStreamOutput::resume()
{
    paused_ = false;
    if (started_)
        openQueue();
}

void AudioQueueStreamOutput::enqueue(StreamAudioBuffer* frame)
{
    player::ScopedLock hold(lock_);
    pushReady(frame);
}

void AudioQueueStreamOutput::stop()
{
    StreamAudioBuffer* waiting = nullptr;
    at::AudioQueue* queue = nullptr;
    started_ = false;
    {
        player::ScopedLock hold(lock_);
        if (running_) {
            queue = queue_;
            queue->flush();
        }
        running_ = false;
        queue_ = nullptr;
        waiting = readyHead_;
        readyHead_ = readyTail_ = nullptr;
        readyCount_ = 0;
        headCopied_ = 0;
    }
    // Disposing waits for a fill in progress, which needs the lock.
    if (queue) {
        queue->stop(false);
        queue->dispose(false);
    }
    while (StreamAudioBuffer* frame = waiting) {
        waiting = frame->nextReady;
        frame->nextReady = nullptr;
        player_.bufferDone(frame);
    }
}

void AudioQueueStreamOutput::shutdown()
{
    if (listening_) {
        removeInterruptionListener(&AudioQueueStreamOutput::onInterruption, this);
        listening_ = false;
    }
    stop();
}

void AudioQueueStreamOutput::onInterruption(void* self, uint32_t state)
{
    auto* output = static_cast<AudioQueueStreamOutput*>(self);
    at::AudioQueue* queue;
    {
        player::ScopedLock hold(output->lock_);
        queue = output->queue_;
    }
    if (!queue || state != at::kAudioSessionEndInterruption)
        return;
    uint32_t running = 1;
    queue->getProperty(at::kAudioQueueProperty_IsRunning, &running);
    if (!running)
        return;
    at::AudioSession::shared().setActive(true);
    if (queue->start() != 0)
        output->shutdown();
}

} // namespace platform
