#include "media/sound/AudioQueueSoundMix.h"

#include "media/sound/AudioPlatform.h"
#include "media/sound/SoundData.h"
#include "platform/host/audio/AudioQueue.h"
#include "platform/host/audio/AudioSession.h"
#include "platform/host/core/Clock.h"
#include "player/CriticalSection.h"
#include "player/ScopedLock.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace media {

namespace at = platform::at;

std::atomic<bool> AudioQueueSoundMix::inactive_{false};

namespace {

// The live outputs, for the application's activation changes. Taken before any sound lock.
std::mutex liveLock;
std::vector<AudioQueueSoundMix*> liveOutputs;

} // namespace

AudioQueueSoundMix::AudioQueueSoundMix()
{
    std::lock_guard hold(liveLock);
    liveOutputs.push_back(this);
}

AudioQueueSoundMix::~AudioQueueSoundMix()
{
    {
        std::lock_guard hold(liveLock);
        liveOutputs.erase(std::find(liveOutputs.begin(), liveOutputs.end(), this));
    }
    if (queue_)
        closeDevice();
}

void AudioQueueSoundMix::deviceFormat(uint32_t& format, int32_t& count, int32_t& bytes)
{
    format = (format & 0xfff0) | soundformat::kDeviceBits;
    count = 2;
    bytes = kDeviceBufferBytes;
    volume_ = -1;
    queue_ = nullptr;
    lastError_ = 0;
}

void AudioQueueSoundMix::setUseSpeakerphoneForVoice(bool use)
{
    useSpeakerphone_ = use;
    if (AudioPlatform* platform = AudioPlatform::installed()) {
        platform->setSpeakerphoneForVoice(use);
        platform->applySpeakerOverride();
    }
}

void AudioQueueSoundMix::applyAudioCategory()
{
    uint32_t category;
    switch (playbackMode()) {
    case kMedia:
        category = at::kAudioSessionCategory_MediaPlayback;
        break;
    case kVoice:
        category = at::kAudioSessionCategory_PlayAndRecord;
        break;
    case kAmbient:
        category = at::kAudioSessionCategory_AmbientSound;
        break;
    default:
        return;
    }
    AudioPlatform* platform = AudioPlatform::installed();
    if (!platform)
        return;
    platform->setPlaybackMode(playbackMode());
    if (playbackMode() == kVoice)
        platform->setSpeakerphoneForVoice(useSpeakerphone_);
    platform->addRouteListener();
    platform->setSessionCategory(category);
    platform->applySpeakerOverride();
}

bool AudioQueueSoundMix::openDevice()
{
    AudioPlatform* platform = AudioPlatform::installed();
    if (platform) {
        platform->initializeSession();
        if (!listenerRegistered_) {
            platform->addInterruptionListener(&AudioQueueSoundMix::interruption, this);
            listenerRegistered_ = true;
        }
    }
    applyAudioCategory();
    allocateScratch();
    at::AudioStreamBasicDescription description;
    description.sampleRate = 44100.0;
    description.formatID = at::kAudioFormatLinearPCM;
    description.formatFlags = at::kAudioFormatFlagIsSignedInteger | at::kAudioFormatFlagIsPacked;
    description.bytesPerPacket = 4;
    description.framesPerPacket = 1;
    description.bytesPerFrame = 4;
    description.channelsPerFrame = 2;
    description.bitsPerChannel = 16;
    deviceBufferBytes_ = kDeviceBufferBytes;
    at::AudioQueue* queue = nullptr;
    const at::OSStatus created = at::AudioQueue::newOutput(description, &AudioQueueSoundMix::outputCallback, this, &queue);
    if (created != 0) {
        lastError_ = created;
        return false;
    }
    for (int i = 0; i < kQueueBuffers; ++i) {
        queue->allocateBuffer(uint32_t(deviceBufferBytes_), &queueBuffers_[i]);
        queueBuffers_[i]->userData = kFree;
    }
    const at::OSStatus started = queue->start();
    if (started != 0) {
        queue->dispose(true);
        lastError_ = started;
        return false;
    }
    {
        player::ScopedLock hold(soundLock());
        queue_ = queue;
        running_ = true;
        const int primed = lastError_ != 0 ? 1 : kMaxBuffers;
        for (int i = 0; i < primed; ++i)
            fillBuffer(i, true);
    }
    if (volume_ >= 0) {
        queue_->setParameter(at::kAudioQueueParam_Volume, volume_);
    } else if (queue_->getParameter(at::kAudioQueueParam_Volume, &volume_) != 0) {
        volume_ = 0;
    }
    return true;
}

bool AudioQueueSoundMix::closeDevice()
{
    at::AudioQueue* queue;
    {
        player::ScopedLock hold(soundLock());
        running_ = false;
        queue = queue_;
        queue_ = nullptr;
    }
    if (listenerRegistered_) {
        if (AudioPlatform* platform = AudioPlatform::installed())
            platform->removeInterruptionListener(&AudioQueueSoundMix::interruption, this);
        listenerRegistered_ = false;
    }
    // Outside the sound lock: disposing waits for a callback in progress, which takes it.
    if (queue) {
        queue->stop(true);
        queue->dispose(true);
    }
    lastError_ = 0;
    return true;
}

void AudioQueueSoundMix::shutdown() { closeDevice(); }

void AudioQueueSoundMix::submitBuffer(MixBufferRecord& record)
{
    if (!running_ || !queue_)
        return;
    int chosen = -1;
    for (int i = 0; i < kQueueBuffers && chosen < 0; ++i) {
        if (queueBuffers_[i]->userData == kFree)
            chosen = i;
    }
    if (chosen < 0)
        return;
    at::AudioQueueBuffer* buffer = queueBuffers_[chosen];
    // Every queue buffer carries a mix buffer whole, its first use included: the frames of a mix
    // are counted as played by their channels, so none may be cut.
    const int32_t bytes = std::min<int32_t>(record.bytes, int32_t(buffer->audioDataBytesCapacity));
    std::memcpy(buffer->audioData, record.data, size_t(bytes));
    buffer->audioDataByteSize = uint32_t(bytes);
    buffer->userData = record.index;
    lastSubmitted_ = record.index;
    at::AudioTimeStamp start;
    queue_->enqueueBufferWithParameters(buffer, &start);
    int32_t delayMs = 0;
    if (start.flags & at::kAudioTimeStampHostTimeValid) {
        const uint64_t now = platform::host::Clock::current().monotonicNanoseconds();
        delayMs = start.hostTime > now ? int32_t((start.hostTime - now) / 1000000) : 0;
    }
    bufferSubmitted(record.index, delayMs);
    if (!inactive_ && !background_) {
        for (int i = 2; i < kMaxBuffers; ++i) {
            if (isBufferFree(i))
                releaseBuffer(i);
        }
    }
}

void AudioQueueSoundMix::outputCallback(void* self, at::AudioQueue*, at::AudioQueueBuffer* buffer)
{
    auto* mix = static_cast<AudioQueueSoundMix*>(self);
    if (!mix->running_)
        return;
    player::ScopedLock hold(mix->soundLock());
    const int index = int(buffer->userData);
    buffer->userData = kFree;
    mix->fillBuffer(index, false);
}

void AudioQueueSoundMix::interruption(void* self, uint32_t state)
{
    auto* mix = static_cast<AudioQueueSoundMix*>(self);
    if (!mix->queue_)
        return;
    uint32_t running = 0;
    mix->queue_->getProperty(at::kAudioQueueProperty_IsRunning, &running);
    if (state == at::kAudioSessionEndInterruption && running) {
        at::AudioSession::shared().setActive(true);
        if (mix->queue_->start() != 0)
            mix->closeDevice();
    }
}

void AudioQueueSoundMix::enterInactiveMode()
{
    inactive_ = true;
    std::lock_guard hold(liveLock);
    for (AudioQueueSoundMix* mix : liveOutputs)
        mix->deepenBuffering();
}

void AudioQueueSoundMix::leaveInactiveMode() { inactive_ = false; }

void AudioQueueSoundMix::enterBackground()
{
    background_ = true;
    deepenBuffering();
}

bool AudioQueueSoundMix::carriedByQueue(int mixIndex) const
{
    return std::any_of(std::begin(queueBuffers_), std::end(queueBuffers_),
                       [mixIndex](const at::AudioQueueBuffer* buffer) { return buffer && buffer->userData == mixIndex; });
}

void AudioQueueSoundMix::deepenBuffering()
{
    if (!running_)
        return;
    player::ScopedLock hold(soundLock());
    if (!queue_)
        return;
    // A mix buffer that exists is already queued. An index a queue buffer still carries (released
    // on leaving, not yet played) is filled when that buffer comes back: mixing it now would
    // report its queued frames played too early and leave a mix with no queue buffer to go to.
    const int last = lastSubmitted_;
    for (int step = 1; step <= kMaxBuffers; ++step) {
        const int index = (last + step) % kMaxBuffers;
        if (bufferRecord(index).data)
            continue;
        addBuffer(index);
        if (!carriedByQueue(index))
            fillBuffer(index, false);
    }
}

} // namespace media
