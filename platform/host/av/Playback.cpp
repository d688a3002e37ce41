#include "platform/host/av/Playback.h"

#include "platform/host/audio/AudioQueue.h"
#include "platform/host/core/Clock.h"
#include "platform/host/core/MutexLocker.h"
#include "platform/host/darwin/Threads.h"

#include <algorithm>
#include <cerrno>

namespace platform::av {

namespace {

constexpr uint32_t kSoundBuffers = 3;
constexpr uint32_t kSoundBufferFrames = 2048;

uint64_t hostNow()
{
    return host::Clock::current().monotonicNanoseconds();
}

using Locker = host::MutexLocker;

} // namespace

Playback::Playback(std::string url, FileOpener opener, std::function<void(Change)> notify)
    : url_(std::move(url)), opener_(std::move(opener)), notify_(std::move(notify))
{
    pthread_mutex_init(&lock_, nullptr);
    darwin::pthreadCondInit(&wake_);
}

Playback::~Playback()
{
    {
        Locker hold(lock_);
        stopping_ = true;
        pthread_cond_broadcast(&wake_);
    }
    interrupt_.fire();
    if (worker_.joinable())
        worker_.join();
    if (soundQueue_)
        soundQueue_->dispose(true);
    pthread_cond_destroy(&wake_);
    pthread_mutex_destroy(&lock_);
}

void Playback::start()
{
    worker_ = std::thread([this] { run(); });
}

MediaInfo Playback::info() const
{
    Locker hold(lock_);
    return info_;
}

bool Playback::hasVideo() const
{
    Locker hold(lock_);
    return hasVideo_;
}

Playback::BufferFlags Playback::bufferFlags() const
{
    Locker hold(lock_);
    return flags_;
}

float Playback::rate() const
{
    Locker hold(lock_);
    return rate_;
}

double Playback::timeAtLocked(uint64_t host) const
{
    double time = anchorItem_;
    if (rate_ != 0 && host > anchorHost_)
        time += double(host - anchorHost_) / 1e9 * rate_;
    return info_.duration > 0 ? std::min(time, info_.duration) : time;
}

void Playback::anchorLocked(uint64_t host)
{
    anchorItem_ = timeAtLocked(host);
    anchorHost_ = host;
}

void Playback::setRate(float rate)
{
    Locker hold(lock_);
    anchorLocked(hostNow());
    if (rate > 0 && ended_ && endSent_)
        return;
    rate_ = std::max(rate, 0.0f);
    if (rate_ > 0)
        startSoundLocked();
    pthread_cond_broadcast(&wake_);
}

double Playback::currentTime() const
{
    Locker hold(lock_);
    return timeAtLocked(hostNow());
}

double Playback::timeAtHost(uint64_t hostNanoseconds) const
{
    Locker hold(lock_);
    return timeAtLocked(hostNanoseconds);
}

void Playback::seek(double seconds)
{
    Locker hold(lock_);
    anchorItem_ = std::max(seconds, 0.0);
    anchorHost_ = hostNow();
    seekTarget_ = anchorItem_;
    seekPending_ = true;
    endSent_ = false;
    pictures_.clear();
    sound_.clear();
    pthread_cond_broadcast(&wake_);
}

Playback::Due Playback::pictureAt(double itemTime)
{
    Locker hold(lock_);
    if (seekPending_)
        return {};
    retireLocked(std::min(itemTime, timeAtLocked(hostNow())));
    const MediaReader::Picture* due = nullptr;
    bool nextKnown = ended_;
    for (const MediaReader::Picture& picture : pictures_) {
        if (picture.time > itemTime) {
            nextKnown = true;
            break;
        }
        due = &picture;
    }
    pthread_cond_broadcast(&wake_);
    if (!due || !nextKnown)
        return {};
    return {due->time, due->buffer};
}

void Playback::retireLocked(double now)
{
    while (pictures_.size() >= 2 && pictures_[1].time <= now)
        pictures_.pop_front();
}

bool Playback::wantsMoreLocked() const
{
    if (ended_ || !opened_)
        return false;
    bool pictureRoom = !hasVideo_ || pictures_.size() < kPictures;
    if (!pictureRoom && hasAudio_ && sound_.size() < MediaReader::kOutputRate * 2) {
        size_t bytes = 0;
        for (const MediaReader::Picture& picture : pictures_)
            bytes += picture.buffer ? picture.buffer->bytesPerRow() * size_t(picture.buffer->height()) : 0;
        pictureRoom = bytes < kPictureBytesAhead;
    }
    const bool soundRoom = !hasAudio_ || sound_.size() < kSoundFrames * 2;
    return pictureRoom && soundRoom;
}

Playback::BufferFlags Playback::flagsLocked() const
{
    BufferFlags flags;
    const size_t soundFrames = sound_.size() / 2;
    flags.empty = !ended_ && (hasVideo_ ? pictures_.empty() : soundFrames == 0);
    flags.full = ended_ || !wantsMoreLocked();
    flags.likelyToKeepUp = ended_ || (hasVideo_ ? pictures_.size() >= kPictures / 2 : soundFrames >= kSoundFrames / 4);
    return flags;
}

void Playback::updateFlagsLocked(std::vector<Change>& changes)
{
    if (!opened_)
        return;
    const BufferFlags flags = flagsLocked();
    if (!(flags == flags_)) {
        flags_ = flags;
        changes.push_back(Change::bufferFlags);
    }
    if (!firstPictureSent_ && hasVideo_ && !pictures_.empty()) {
        firstPictureSent_ = true;
        changes.push_back(Change::firstPicture);
    }
}

uint64_t Playback::wakeDeadlineLocked(uint64_t now) const
{
    if (rate_ <= 0)
        return host::Clock::kForever;
    auto hostAt = [&](double itemTime) {
        const double ahead = std::max(0.0, (itemTime - timeAtLocked(now)) / rate_);
        return now + uint64_t(ahead * 1e9) + 1;
    };
    if (ended_)
        return hostAt(info_.duration);
    if (pictures_.size() >= 2)
        return hostAt(pictures_[1].time);
    // Waiting only on the sound ring, which its queue drains.
    return host::Clock::kForever;
}

void Playback::emit(std::vector<Change>& changes)
{
    for (Change change : changes)
        notify_(change);
    changes.clear();
}

void Playback::run()
{
    interrupt_.bindToCurrentThread();
    {
        // The reader and its transfers go while the thread's loop still takes their events.
        MediaReader reader(url_, opener_, interrupt_);
        play(reader);
    }
    interrupt_.unbind();
}

void Playback::play(MediaReader& reader)
{
    std::vector<Change> changes;
    const bool opened = reader.open();
    {
        Locker hold(lock_);
        if (opened) {
            opened_ = true;
            info_ = reader.info();
            hasVideo_ = reader.hasVideo();
            hasAudio_ = reader.hasAudio();
        }
    }
    if (!opened) {
        if (!interrupt_.fired())
            notify_(Change::failed);
        return;
    }
    notify_(Change::opened);
    // A seek can come while a step decodes: what that step still hands over is from before the
    // seek, and would play after it.
    MediaReader::PictureSink onPicture = [this](MediaReader::Picture picture) {
        Locker hold(lock_);
        if (picture.time >= 0 && !seekPending_)
            pictures_.push_back(std::move(picture));
    };
    MediaReader::SoundSink onSound = [this](const int16_t* samples, int32_t frames, double) {
        Locker hold(lock_);
        if (!seekPending_)
            sound_.insert(sound_.end(), samples, samples + size_t(frames) * 2);
    };
    pthread_mutex_lock(&lock_);
    while (!stopping_) {
        if (seekPending_) {
            seekPending_ = false;
            ended_ = false;
            const double target = seekTarget_;
            pthread_mutex_unlock(&lock_);
            reader.seek(target);
            pthread_mutex_lock(&lock_);
            continue;
        }
        const uint64_t now = hostNow();
        retireLocked(timeAtLocked(now));
        if (ended_ && !endSent_ && rate_ > 0 && timeAtLocked(now) >= info_.duration) {
            // At the end the player pauses, as with its default action at item end.
            anchorLocked(now);
            rate_ = 0;
            endSent_ = true;
            changes.push_back(Change::end);
        }
        updateFlagsLocked(changes);
        if (!changes.empty()) {
            pthread_mutex_unlock(&lock_);
            emit(changes);
            pthread_mutex_lock(&lock_);
            continue;
        }
        if (wantsMoreLocked()) {
            pthread_mutex_unlock(&lock_);
            const MediaReader::Step step = reader.step(onPicture, onSound);
            pthread_mutex_lock(&lock_);
            if (step == MediaReader::Step::end)
                ended_ = true;
            if (step == MediaReader::Step::failed && !stopping_) {
                pthread_mutex_unlock(&lock_);
                notify_(Change::failed);
                pthread_mutex_lock(&lock_);
                break;
            }
            continue;
        }
        host::Clock::current().waitUntil(&wake_, &lock_, wakeDeadlineLocked(now));
    }
    pthread_mutex_unlock(&lock_);
}

void Playback::startSoundLocked()
{
    if (soundQueue_ || !hasAudio_)
        return;
    at::AudioStreamBasicDescription format;
    format.sampleRate = MediaReader::kOutputRate;
    format.formatID = at::kAudioFormatLinearPCM;
    format.formatFlags = at::kAudioFormatFlagIsSignedInteger | at::kAudioFormatFlagIsPacked;
    format.bytesPerPacket = 4;
    format.framesPerPacket = 1;
    format.bytesPerFrame = 4;
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 16;
    if (at::AudioQueue::newOutput(format, fillSound, this, &soundQueue_) != 0) {
        soundQueue_ = nullptr;
        return;
    }
    for (uint32_t i = 0; i < kSoundBuffers; ++i) {
        at::AudioQueueBuffer* buffer = nullptr;
        if (soundQueue_->allocateBuffer(kSoundBufferFrames * 4, &buffer) == 0) {
            buffer->audioDataByteSize = buffer->audioDataBytesCapacity;
            std::fill_n(static_cast<uint8_t*>(buffer->audioData), buffer->audioDataByteSize, uint8_t(0));
            soundQueue_->enqueueBufferWithParameters(buffer, nullptr);
        }
    }
    soundQueue_->start();
}

void Playback::fillSound(void* userData, at::AudioQueue* queue, at::AudioQueueBuffer* buffer)
{
    auto& self = *static_cast<Playback*>(userData);
    auto* out = static_cast<int16_t*>(buffer->audioData);
    const size_t samples = buffer->audioDataBytesCapacity / 2;
    size_t taken = 0;
    {
        Locker hold(self.lock_);
        // Past the end the sound already decoded still plays out: a playlist's duration is its
        // segments' stated lengths, which the sound may outlast.
        if ((self.rate_ > 0 || self.endSent_) && !self.seekPending_) {
            taken = std::min(samples, self.sound_.size());
            std::copy_n(self.sound_.begin(), taken, out);
            self.sound_.erase(self.sound_.begin(), self.sound_.begin() + std::ptrdiff_t(taken));
            pthread_cond_broadcast(&self.wake_);
        }
    }
    std::fill(out + taken, out + samples, int16_t(0));
    buffer->audioDataByteSize = buffer->audioDataBytesCapacity;
    queue->enqueueBufferWithParameters(buffer, nullptr);
}

} // namespace platform::av
