#include "media/sound/SoundMix.h"

#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundPlayer.h"
#include "player/CriticalSection.h"
#include "player/NumberUtils.h"
#include "player/ScopedLock.h"

#include <algorithm>
#include <cstring>

namespace media {

namespace {

// 10 s at 44.1 kHz of consecutive silent mixes lets an output that may close do so.
constexpr int64_t kIdleFrames = 441000;

bool equalIgnoringAsciiCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

} // namespace

SoundMix::SoundMix() = default;

SoundMix::~SoundMix() = default;

void SoundMix::init(player::CriticalSection& soundLock)
{
    lock_ = &soundLock;
    channels_ = nullptr;
    silentMixes_ = 0;
    mixBufferCount_ = 4;
    int32_t deviceBytes = 4096;
    deviceFormat(deviceFormat_, mixBufferCount_, deviceBytes);
    framesPerMixBuffer_ = (deviceBytes / soundformat::bytesPerFrame(deviceFormat_)) << soundformat::rateShift(deviceFormat_);
    spectrum_ = {};
    playbackMode_ = kMedia;
    for (int i = 0; i < kMaxBuffers; ++i)
        records_[i] = MixBufferRecord{0, nullptr, 0, i};
}

bool SoundMix::addChannel(CSoundChannel* channel, int32_t contentVersion)
{
    channel->inPoint = std::max(channel->inPoint, 0);
    channel->outPoint = std::max(channel->outPoint, 0);
    int all = 0;
    int old = 0;
    {
        player::ScopedLock hold(*lock_);
        for (CSoundChannel* at = channels_; at; at = at->next) {
            if (at->stopRequested)
                continue;
            ++all;
            old += at->contentVersion < 8;
        }
    }
    if (!((old < 8 || contentVersion > 7) && all < kMaxChannels)) {
        if (!channel->isStreaming() && (channel->syncFlags & CSoundChannel::kSyncStop))
            stopDescriptor(channel->descriptor);
        return false;
    }
    if (isOpen()) {
        silentMixes_ = 0;
    } else {
        startOutput();
        if (!isOpen()) {
            player::ScopedLock hold(*lock_);
            flagAll();
            removeStopped();
            return false;
        }
    }
    if (channel->scriptChannel)
        spectrumCapture_ = true;
    if (!channel->startPending && !prepareChannel(channel))
        return false;
    player::ScopedLock hold(*lock_);
    channel->edgeStored = 0;
    channel->contentVersion = contentVersion;
    removeStopped();
    channel->addRef();
    channel->mixer = this;
    channel->next = nullptr;
    CSoundChannel** tail = &channels_;
    while (*tail)
        tail = &(*tail)->next;
    *tail = channel;
    channel->player->soundStarted();
    return true;
}

bool SoundMix::prepareChannel(CSoundChannel* channel)
{
    SoundData* sound = channel->descriptor;
    if (!channel->decoder)
        channel->decoder = channel->player->createSoundDecoder(soundformat::codec(sound->format));
    auto refuse = [&] {
        stopChannel(channel);
        return false;
    };
    if (!channel->decoder)
        return refuse();
    std::fill(std::begin(channel->framesPerMixBuffer), std::end(channel->framesPerMixBuffer), 0);
    channel->framesInLastBuffer = 0;
    if (channel->isStreaming()) {
        channel->lastBufferTick = channel->startTick = int32_t(player::getTickMs());
        channel->decoder->setup(sound, true, sound->countOnSetup != 0);
        return true;
    }
    if (channel->syncFlags & CSoundChannel::kSyncStop) {
        stopChannel(channel);
        stopDescriptor(sound);
        return false;
    }
    if ((channel->syncFlags & CSoundChannel::kSyncNoMultiple) && isPlaying(sound))
        return refuse();
    const int shift = soundformat::rateShift(sound->format);
    channel->decodePosition = channel->inPoint >> shift;
    channel->endPosition = std::min(channel->outPoint >> shift, sound->sampleCount);
    channel->framesMixed = 0;
    if (channel->decodePosition >= channel->endPosition)
        return refuse();
    channel->decoder->setup(sound, true, false);
    if (channel->scriptChannel)
        channel->player->requestSamples(channel);
    channel->decoder->decode(nullptr, channel->decodePosition, 0);
    return true;
}

void SoundMix::prepareStarts(SoundPlayer* player)
{
    player::ScopedLock hold(*lock_);
    for (CSoundChannel* channel = channels_; channel;) {
        if (channel->startPending && channel->descriptor && channel->descriptor->format != 0) {
            if (!prepareChannel(channel)) {
                channel = channels_;
                continue;
            }
            channel->startPending = 0;
        }
        if (channel->player == player && channel->scriptChannel && channel->descriptor
            && soundformat::codec(channel->descriptor->format) == soundformat::kDynamicSource)
            player->requestSamples(channel);
        channel = channel->next;
    }
}

void SoundMix::removeStopped()
{
    player::ScopedLock hold(*lock_);
    stopPending_ = 0;
    for (CSoundChannel** link = &channels_; *link;) {
        CSoundChannel* channel = *link;
        if (!channel->stopRequested) {
            link = &channel->next;
            continue;
        }
        if (channel->contentVersion > 9) {
            for (int32_t& frames : channel->framesPerMixBuffer) {
                channel->framesPlayed += frames;
                frames = 0;
            }
            channel->framesInLastBuffer = 0;
        }
        if (isOpen())
            channel->player->soundStopped();
        *link = channel->next;
        channel->next = nullptr;
        channel->stopRequested = 0;
        channel->mixer = nullptr;
        if (channel->completed && channel->scriptChannel) {
            channel->player->queueCompletion(channel);
            completionPending_ = 1;
        } else {
            channel->release();
        }
    }
}

void SoundMix::unlink(CSoundChannel* channel)
{
    player::ScopedLock hold(*lock_);
    for (CSoundChannel** link = &channels_; *link; link = &(*link)->next) {
        if (*link == channel) {
            *link = channel->next;
            break;
        }
    }
    channel->mixer = nullptr;
    channel->next = nullptr;
}

void SoundMix::stopChannel(CSoundChannel* channel)
{
    player::ScopedLock hold(*lock_);
    if (channel->mixer != this)
        return;
    channel->stopRequested = 1;
    stopPending_ = 1;
    removeStopped();
}

template <typename Match>
void SoundMix::stopMatching(Match match)
{
    player::ScopedLock hold(*lock_);
    for (CSoundChannel* channel = channels_; channel; channel = channel->next) {
        if (match(channel)) {
            channel->stopRequested = 1;
            stopPending_ = 1;
        }
    }
    removeStopped();
}

void SoundMix::flagAll()
{
    for (CSoundChannel* channel = channels_; channel; channel = channel->next)
        channel->stopRequested = 1;
    stopPending_ = 1;
}

void SoundMix::stopDescriptor(const SoundData* descriptor)
{
    stopMatching([descriptor](CSoundChannel* channel) { return channel->descriptor == descriptor; });
}

void SoundMix::stopPlayer(const SoundPlayer* player)
{
    stopMatching([player](CSoundChannel* channel) { return channel->player == player; });
}

void SoundMix::stopOwner(const void* ownerKey)
{
    if (!ownerKey)
        return;
    stopMatching([ownerKey](CSoundChannel* channel) {
        return channel->descriptor && channel->descriptor->ownerKey == ownerKey;
    });
}

void SoundMix::stopMovie(const void* movie)
{
    if (!movie)
        return;
    stopMatching([movie](CSoundChannel* channel) { return channel->movie == movie; });
}

void SoundMix::stopTimelineSounds(const display::ScriptThread* timeline, const char* name)
{
    stopMatching([timeline, name](CSoundChannel* channel) {
        if (channel->startingTimeline != timeline)
            return false;
        return !name || (channel->characterName && equalIgnoringAsciiCase(channel->characterName, name));
    });
}

bool SoundMix::isPlaying(const SoundData* descriptor) const
{
    player::ScopedLock hold(*lock_);
    for (CSoundChannel* channel = channels_; channel; channel = channel->next) {
        if (!channel->stopRequested && channel->descriptor == descriptor)
            return true;
    }
    return false;
}

bool SoundMix::areSoundsInaccessible(const void* caller, const std::function<bool(const void* context)>& mayAccess) const
{
    player::ScopedLock hold(*lock_);
    for (CSoundChannel* channel = channels_; channel; channel = channel->next) {
        if (!channel->stopRequested && channel->securityContext != caller && !mayAccess(channel->securityContext))
            return true;
    }
    return false;
}

void SoundMix::timelineRemoved(display::ScriptThread* removed, display::ScriptThread* root)
{
    player::ScopedLock hold(*lock_);
    for (CSoundChannel* channel = channels_; channel; channel = channel->next) {
        if (channel->transformTimeline == removed)
            channel->transformTimeline = removed == root ? nullptr : root;
    }
}

void SoundMix::pausePlayer(const SoundPlayer* player)
{
    if (!isOpen())
        return;
    {
        player::ScopedLock hold(*lock_);
        for (CSoundChannel* channel = channels_; channel; channel = channel->next) {
            if (&channel->player->playerState() != &player->playerState())
                return;
        }
    }
    stopOutput();
}

void SoundMix::resumePlayer(const SoundPlayer* player)
{
    if (isOpen())
        return;
    {
        player::ScopedLock hold(*lock_);
        CSoundChannel* channel = channels_;
        while (channel && &channel->player->playerState() != &player->playerState())
            channel = channel->next;
        if (!channel)
            return;
        channel->fadeInPending = 1;
    }
    startOutput();
}

void SoundMix::startOutput()
{
    if (isOpen())
        return;
    starting_ = 1;
    silentMixes_ = 0;
    {
        player::ScopedLock hold(*lock_);
        allocateBuffers();
    }
    if (buffers_[0] && starting_)
        openDevice();
    if (!buffers_[0]) {
        stopOutput();
        starting_ = 0;
    }
    idle_ = 1;
    starting_ = 0;
    if (channels_)
        channels_->player->soundStarted();
}

void SoundMix::stopOutput()
{
    if (!isOpen())
        return;
    if (channels_)
        channels_->player->soundStopped();
    closeDevice();
    player::ScopedLock hold(*lock_);
    for (int i = 0; i < kMaxBuffers; ++i) {
        records_[i].state = 0;
        bufferPlayTicks_[i] = 0;
    }
}

void SoundMix::checkIdle()
{
    if (int64_t(silentMixes_) * framesPerMixBuffer_ > kIdleFrames && mayCloseWhenIdle())
        stopOutput();
}

void SoundMix::setPlaybackMode(int32_t mode)
{
    if (mode == playbackMode_)
        return;
    playbackMode_ = mode;
    applyAudioCategory();
}

void SoundMix::destroy()
{
    {
        player::ScopedLock hold(*lock_);
        flagAll();
        removeStopped();
    }
    stopOutput();
    player::ScopedLock hold(*lock_);
    freeBuffers();
    for (auto& scratch : scratch_)
        scratch.reset();
    shutdown();
}

void SoundMix::freeBuffers()
{
    for (int i = 0; i < kMaxBuffers; ++i) {
        buffers_[i].reset();
        records_[i].data = nullptr;
    }
}

void SoundMix::allocateBuffers()
{
    const int32_t deviceFrames = framesPerMixBuffer_ >> soundformat::rateShift(deviceFormat_);
    scratchBytes_ = framesPerMixBuffer_ * 4;
    if (buffers_[0] && deviceFrames == deviceFramesPerBuffer_)
        return;
    freeBuffers();
    deviceFramesPerBuffer_ = deviceFrames;
    mixBufferBytes_ = deviceFrames * soundformat::bytesPerFrame(deviceFormat_);
    for (int i = 0; i < mixBufferCount_; ++i) {
        buffers_[i].reset(new uint8_t[size_t(mixBufferBytes_)]());
        records_[i] = MixBufferRecord{0, buffers_[i].get(), mixBufferBytes_, i};
        addBufferHook(i);
    }
}

void SoundMix::addBuffer(int index)
{
    if (index < 0 || index >= kMaxBuffers)
        return;
    if (!buffers_[index])
        buffers_[index].reset(new uint8_t[size_t(mixBufferBytes_)]());
    records_[index] = MixBufferRecord{0, buffers_[index].get(), mixBufferBytes_, index};
    addBufferHook(index);
    ++mixBufferCount_;
}

void SoundMix::releaseBuffer(int index)
{
    if (index < 0 || index >= kMaxBuffers || !buffers_[index] || records_[index].state != 0)
        return;
    buffers_[index].reset();
    records_[index].data = nullptr;
    --mixBufferCount_;
}

bool SoundMix::isBufferFree(int index) const
{
    return index >= 0 && index < kMaxBuffers && records_[index].state == 0;
}

void SoundMix::bufferSubmitted(int index, int32_t delayMs)
{
    records_[index].state = 0;
    bufferPlayTicks_[index] = int32_t(player::getTickMs()) + delayMs;
}

uint8_t* SoundMix::nextScratch()
{
    std::unique_ptr<uint8_t[]>& scratch = scratch_[scratchUsed_++];
    if (!scratch)
        scratch.reset(new uint8_t[size_t(scratchBytes_ ? scratchBytes_ : framesPerMixBuffer_ * 4)]());
    return scratch.get();
}

void SoundMix::allocateScratch()
{
    player::ScopedLock hold(*lock_);
    for (int i = 0; i < kMaxChannels; ++i)
        nextScratch();
    scratchUsed_ = 0;
}

void SoundMix::fillBuffer(int index, bool silent)
{
    player::ScopedLock hold(*lock_);
    if (index < 0 || index >= kMaxBuffers)
        return;
    if (bufferPlayTicks_[index]) {
        for (CSoundChannel* channel = channels_; channel; channel = channel->next)
            channel->bufferPlayed(index, bufferPlayTicks_[index]);
        bufferPlayTicks_[index] = 0;
    }
    if (!buffers_[index])
        return;
    MixBufferRecord& record = records_[index];
    prepareBuffer(record);
    if (silent)
        std::memset(record.data, soundformat::sixteenBit(deviceFormat_) ? 0 : 0x80, size_t(record.bytes));
    else
        mix(index);
    record.state = 1;
    submitBuffer(record);
}

SoundMix::SpectrumSnapshot SoundMix::spectrum() const
{
    player::ScopedLock hold(*lock_);
    return spectrum_;
}

} // namespace media
