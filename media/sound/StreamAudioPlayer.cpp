#include "media/sound/StreamAudioPlayer.h"

#include "display/ScriptThread.h"
#include "media/sound/AudioCatchUpFilter.h"
#include "media/sound/AudioPlatform.h"
#include "media/sound/MovieSoundBridge.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundPlayer.h"
#include "media/sound/StreamMessage.h"
#include "player/NumberUtils.h"

#include <speex/speex_jitter.h>

#include <algorithm>
#include <cstring>

namespace media {

namespace {

// The output of a player on a device without audio: it never starts, so messages are dropped.
class NoStreamAudioOutput final : public StreamAudioOutput
{
public:
    bool start() override { return false; }
    void stop() override {}
    void shutdown() override {}
    void pause() override {}
    void resume() override {}
    bool isPaused() const override { return false; }
    void enqueue(StreamAudioBuffer* buffer) override { buffer->owner->bufferDone(buffer); }
};

std::unique_ptr<StreamAudioOutput> platformOutput(StreamAudioPlayer& player)
{
    AudioPlatform* platform = AudioPlatform::installed();
    std::unique_ptr<StreamAudioOutput> output = platform ? platform->makeStreamOutput(player) : nullptr;
    return output ? std::move(output) : std::make_unique<NoStreamAudioOutput>();
}

// The format of a player before its first message: Nellymoser 8 kHz, 16-bit, mono.
constexpr uint32_t kInitialFormat = 0x52;
// The descriptor's frames per packet and Speex rate for stream messages.
constexpr int32_t kFramesPerPacket = 2;
constexpr int32_t kRateKhz = 16;
// Room beyond one packet's frames for what the catch-up processor hands back.
constexpr int32_t kBufferSlack = 2960;
constexpr int32_t kMaximumConcealSteps = 4;
// Below this voice activity the jitter buffer's delay follows the packet just taken.
constexpr int32_t kQuietActivity = 29;

bool isTelephone(uint32_t codec) { return codec == soundformat::kG711Alaw || codec == soundformat::kG711Ulaw; }

int32_t readInt32(const uint8_t* at)
{
    int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

} // namespace

SpeakerManager& SpeakerManager::shared()
{
    static SpeakerManager manager;
    return manager;
}

void SpeakerManager::add(StreamAudioPlayer* player)
{
    std::lock_guard hold(lock_);
    players_.push_front(player);
}

void SpeakerManager::remove(StreamAudioPlayer* player)
{
    std::lock_guard hold(lock_);
    const auto found = std::find(players_.begin(), players_.end(), player);
    if (found != players_.end())
        players_.erase(found);
}

bool SpeakerManager::allSilent()
{
    std::lock_guard hold(lock_);
    return std::all_of(players_.begin(), players_.end(), [](StreamAudioPlayer* player) { return player->lastWasEmpty(); });
}

StreamAudioPlayer::StreamAudioPlayer(SoundPlayer* player, bool standardRatesOnly)
    : StreamAudioPlayer(player, nullptr, standardRatesOnly)
{
}

StreamAudioPlayer::StreamAudioPlayer(SoundPlayer* player, std::unique_ptr<StreamAudioOutput> output, bool standardRatesOnly)
    : output_(std::move(output)), player_(player), converter_(player), noConversion_(!standardRatesOnly)
{
    if (!output_)
        output_ = platformOutput(*this);
    format_.setFormat(kInitialFormat, 0, true, kFramesPerPacket, kRateKhz);
    jitter_ = jitter_buffer_init(20);
    SpeakerManager::shared().add(this);
}

StreamAudioPlayer::~StreamAudioPlayer()
{
    SpeakerManager::shared().remove(this);
    stop(true);
    output_.reset();
    std::lock_guard hold(jitterLock_);
    if (jitter_)
        jitter_buffer_destroy(jitter_);
    converter_.release();
}

bool StreamAudioPlayer::isVoiceLocked() const
{
    const uint32_t codec = soundformat::codec(format_.format);
    return isTelephone(codec) || codec == soundformat::kSpeex || useJitterBuffer_;
}

bool StreamAudioPlayer::isVoice()
{
    std::lock_guard hold(lock_);
    return isVoiceLocked();
}

void StreamAudioPlayer::setUseJitterBuffer(bool use)
{
    std::lock_guard hold(lock_);
    useJitterBuffer_ = use;
}

bool StreamAudioPlayer::lastWasEmpty()
{
    std::lock_guard hold(lock_);
    return lastWasEmpty_;
}

int32_t StreamAudioPlayer::queuedMs()
{
    std::lock_guard hold(lock_);
    return queuedMs_;
}

int32_t StreamAudioPlayer::sampleRate()
{
    std::lock_guard hold(lock_);
    return soundformat::codecRate(format_.format);
}

uint32_t StreamAudioPlayer::format()
{
    std::lock_guard hold(lock_);
    return format_.format;
}

bool StreamAudioPlayer::isPlaying()
{
    std::lock_guard hold(lock_);
    return !lastWasEmpty_ && queuedMs_ > 0;
}

int32_t StreamAudioPlayer::messageDurationMs(const StreamMessage& message)
{
    if (message.payloadSize() < 1)
        return 0;
    SoundData scratch;
    scratch.setFormat(message.payload()[0], message.payloadSize() - 1, true, kFramesPerPacket, kRateKhz);
    int32_t samples = scratch.sampleCount;
    const int32_t rate = soundformat::codecRate(scratch.format);
    if (samples == 0) {
        std::lock_guard hold(jitterLock_);
        if (decoder_ && soundformat::codec(format_.format) == soundformat::codec(scratch.format)) {
            scratch.data = message.payload() + 1;
            scratch.length = message.payloadSize() - 1;
            decoder_->setup(&scratch, false, false);
            samples = scratch.sampleCount;
        }
    }
    return rate > 0 ? int32_t(int64_t(samples) * 1000 / rate) : 0;
}

int32_t StreamAudioPlayer::push(StreamMessage* message, const display::ScriptThread* timeline, const SoundXform* transform)
{
    std::unique_lock hold(lock_);
    lastWasEmpty_ = message->payloadSize() == 0;
    const int32_t snapshotQueued = queuedMs_;
    const bool snapshotBuffering = buffering_;
    const uint32_t snapshotEstimate = estimator_.estimate();

    if (lastWasEmpty_) {
        // A pause or the end: what is held plays out.
        skipMs_ = 0;
        estimator_.markGap();
        const bool resume = buffering_ && queuedMs_ > 0;
        if (resume)
            buffering_ = false;
        catchUp_.reset();
        hold.unlock();
        if (resume)
            output_->resume();
        message->release();
        return 0;
    }
    const bool voice = isVoiceLocked();
    hold.unlock();

    if (skipMs_ > 0) {
        skipMs_ -= messageDurationMs(*message);
        message->release();
        return 0;
    }
    if (snapshotQueued >= estimator_.maximum() && !voice) {
        skipMs_ = estimator_.maximum() - int32_t(snapshotEstimate);
        skipMs_ -= messageDurationMs(*message);
        message->release();
        return 0;
    }
    if (snapshotBuffering && !voice && !output_->isPaused())
        output_->pause();

    // Microphone loopback carries its transform at the end: it is no audio to decode.
    SoundXform loopbackTransform;
    const bool loopback = message->streamId == kLoopbackStreamId && message->payloadSize() > kLoopbackTransformBytes;
    if (loopback) {
        const uint8_t* tail = message->payload() + message->payloadSize() - kLoopbackTransformBytes;
        loopbackTransform = {readInt32(tail), readInt32(tail + 4), readInt32(tail + 8), readInt32(tail + 12),
                             readInt32(tail + 16)};
        message->resizePayload(message->payloadSize() - kLoopbackTransformBytes);
    }

    if (!noConversion_) {
        bool changed = false;
        message = converter_.convert(message, changed);
    }

    const uint32_t header = message->payload()[0];
    const int32_t dataLength = message->payloadSize() - 1;
    hold.lock();
    if (header == (format_.format & 0xff)) {
        format_.setFormat(header, dataLength, false, kFramesPerPacket, kRateKhz);
    } else {
        // Silence markers of 16-bit stereo PCM leave the format as it is.
        if (message->payloadSize() == 5 && (header & ~4u) == 0x0b) {
            hold.unlock();
            message->release();
            return 0;
        }
        const uint32_t oldCodec = soundformat::codec(format_.format);
        const uint32_t newCodec = soundformat::codec(header);
        hold.unlock();
        stop(true);
        const bool speexAndTelephone = (oldCodec == soundformat::kSpeex && isTelephone(newCodec))
                                    || (isTelephone(oldCodec) && newCodec == soundformat::kSpeex);
        if (speexAndTelephone)
            replaceJitterBuffer(newCodec == soundformat::kSpeex ? 10 : 20);
        hold.lock();
        // The flush marks the player silent; this message is not.
        lastWasEmpty_ = false;
        format_.setFormat(header, dataLength, true, kFramesPerPacket, kRateKhz);
        estimator_.restartSlot();
        catchUp_.reset();
    }
    const int32_t samplesPerPacket = format_.sampleCount;
    const int32_t rate = soundformat::codecRate(format_.format);
    estimator_.add(message->timestamp, rate > 0 ? int32_t(int64_t(samplesPerPacket) * 1000 / rate) : 0);
    const bool voiceNow = isVoiceLocked();
    hold.unlock();

    if (!output_->start()) {
        noConversion_ = false;
        hold.lock();
        skipMs_ = 0;
        lastWasEmpty_ = true;
        estimator_.markGap();
        hold.unlock();
        message->release();
        return 0;
    }

    {
        std::lock_guard decoding(jitterLock_);
        if (!decoder_) {
            const uint32_t codec = soundformat::codec(header);
            decoder_ = player_ ? player_->createSoundDecoder(codec) : SoundDecoder::create(codec);
            if (decoder_ && voiceNow) {
                voiceDescriptor_ = format_;
                voiceDescriptor_.data = nullptr;
                voiceDescriptor_.length = 0;
                decoder_->setup(&voiceDescriptor_, true, false);
            }
        }
    }
    if (voiceNow) {
        putJitter(*message);
        message->release();
        return 0;
    }

    int32_t queued = 0;
    {
        std::lock_guard decoding(jitterLock_);
        if (decoder_) {
            hold.lock();
            format_.data = message->payload() + 1;
            format_.length = dataLength;
            hold.unlock();
            decoder_->setup(&format_, false, false);
        }
    }
    // An MP3 message may hold several frames, an ADPCM one several packets' samples (a 4096-frame
    // block each): both decode until the message is used up.
    const uint32_t codec = soundformat::codec(header);
    const bool whole = codec == soundformat::kMp3 || codec == soundformat::kAdpcm;
    for (;;) {
        const int32_t frames = decodeAndQueue(timeline, *message, transform, loopback ? &loopbackTransform : nullptr,
                                              snapshotQueued, snapshotEstimate);
        if (frames > 0)
            queued += int32_t(int64_t(frames) * 1000 / rate);
        if (frames <= 0 || !whole)
            break;
    }
    {
        std::lock_guard decoding(jitterLock_);
        hold.lock();
        format_.data = nullptr;
        format_.length = 0;
        hold.unlock();
    }
    message->release();
    if (queued > 0)
        return queued;
    return samplesPerPacket << soundformat::rateShift(header);
}

StreamAudioBuffer* StreamAudioPlayer::getBuffer(int32_t size)
{
    for (auto it = pool_.begin(); it != pool_.end(); ++it) {
        if (!(*it)->free)
            continue;
        if ((*it)->capacity == size) {
            (*it)->free = false;
            return it->get();
        }
        output_->unregisterBuffer(it->get());
        pool_.erase(it);
        break;
    }
    std::unique_ptr<StreamAudioBuffer> buffer(new StreamAudioBuffer(this, size));
    if (!buffer || !buffer->data)
        return nullptr;
    buffer->free = false;
    output_->registerBuffer(buffer.get());
    pool_.push_front(std::move(buffer));
    return pool_.front().get();
}

StreamAudioBuffer* StreamAudioPlayer::outputBuffer(int32_t capacity)
{
    std::lock_guard hold(lock_);
    return getBuffer(capacity);
}

void StreamAudioPlayer::releaseBuffer(StreamAudioBuffer* buffer)
{
    std::lock_guard hold(lock_);
    buffer->free = true;
}

int32_t StreamAudioPlayer::decodeAndQueue(const display::ScriptThread* timeline, StreamMessage& message,
                                          const SoundXform* transform, const SoundXform* loopbackTransform,
                                          int32_t snapshotQueued, uint32_t snapshotEstimate)
{
    std::unique_lock hold(lock_);
    const uint32_t format = format_.format;
    const int32_t samplesPerPacket = format_.sampleCount;
    const int32_t bytesPerFrame = soundformat::bytesPerFrame(format);
    const int32_t rate = soundformat::codecRate(format);
    StreamAudioBuffer* buffer = getBuffer(samplesPerPacket * bytesPerFrame + kBufferSlack);
    hold.unlock();
    // Without codec memory for its buffer the packet is dropped.
    if (!buffer)
        return 0;

    int32_t frames = 0;
    {
        std::lock_guard decoding(jitterLock_);
        if (decoder_)
            frames = decoder_->decode(buffer->data.get(), samplesPerPacket, 0);
    }
    if (frames <= 0) {
        releaseBuffer(buffer);
        return 0;
    }
    applyTransforms(timeline, *buffer, frames, transform, loopbackTransform);

    int32_t ms = int32_t(int64_t(frames) * 1000 / rate);
    if (snapshotQueued > 1.2 * snapshotEstimate) {
        const int32_t estimate = int32_t(snapshotEstimate);
        const int32_t interval = snapshotQueued > estimate + 1200 ? 16
                               : snapshotQueued > estimate + 600  ? 32
                               : snapshotQueued > estimate + 300  ? 64
                                                                  : 128;
        if (!catchUp_)
            catchUp_ = AudioCatchUpFilter::forFormat(format);
        frames = catchUp_->filterSamples(reinterpret_cast<int16_t*>(buffer->data.get()), frames, interval, buffer->capacity, format);
        ms = int32_t(int64_t(frames) * 1000 / rate);
    } else if (catchUp_) {
        frames = catchUp_->filterSamples(reinterpret_cast<int16_t*>(buffer->data.get()), frames, 0, buffer->capacity, format);
        ms = int32_t(int64_t(frames) * 1000 / rate);
    }

    hold.lock();
    queuedMs_ += ms;
    buffer->length = frames * bytesPerFrame;
    buffer->endTimestamp = message.timestamp + uint32_t(ms);
    buffer->durationMs = ms;
    const bool resume = buffering_ && queuedMs_ >= int32_t(estimator_.estimate());
    if (resume)
        buffering_ = false;
    if (ms <= 0)
        buffer->free = true;
    hold.unlock();
    if (ms > 0)
        output_->enqueue(buffer);
    if (resume)
        output_->resume();
    return frames;
}

void StreamAudioPlayer::applyTransforms(const display::ScriptThread* timeline, StreamAudioBuffer& buffer, int32_t frames,
                                        const SoundXform* transform, const SoundXform* loopbackTransform)
{
    if (!timeline || !timeline->displayObject())
        return;
    SoundXform combined;
    if (transform)
        combined = SoundXform::concat(combined, *transform);
    else if (loopbackTransform)
        combined = SoundXform::concat(combined, *loopbackTransform);
    else
        combined = SoundXform::concat(combined, transformOfTimelineChain(*timeline));
    if (player_)
        combined = SoundXform::concat(combined, player_->soundTransform());
    if (!combined.isIdentity())
        SoundXform::apply(buffer.data.get(), frames, format(), combined);
}

void StreamAudioPlayer::putJitter(const StreamMessage& message)
{
    {
        std::lock_guard hold(jitterLock_);
        JitterBufferPacket packet {};
        packet.data = const_cast<char*>(reinterpret_cast<const char*>(message.payload() + 1));
        packet.len = spx_uint32_t(message.payloadSize() - 1);
        packet.timestamp = message.timestamp;
        packet.span = spx_uint32_t(jitterSpan_);
        if (jitter_)
            jitter_buffer_put(jitter_, &packet);
    }
    if (output_->isPaused())
        output_->resume();
    std::lock_guard hold(lock_);
    buffering_ = false;
}

void StreamAudioPlayer::replaceJitterBuffer(int32_t step)
{
    std::lock_guard hold(jitterLock_);
    if (jitter_)
        jitter_buffer_destroy(jitter_);
    jitter_ = jitter_buffer_init(step);
}

int32_t StreamAudioPlayer::concealStep(int16_t* out, int32_t frames)
{
    const int32_t produced = concealCount_ <= kMaximumConcealSteps ? decoder_->conceal(out, frames) : 0;
    ++concealCount_;
    return produced;
}

int32_t StreamAudioPlayer::fillForOutput(StreamAudioBuffer* buffer)
{
    std::unique_lock hold(lock_);
    if (!isVoiceLocked())
        return -1;
    const uint32_t format = format_.format;
    const uint32_t codec = soundformat::codec(format);
    const int32_t rate = soundformat::codecRate(format);
    const int32_t bytesPerFrame = soundformat::bytesPerFrame(format);
    const int32_t samplesPerPacket = format_.sampleCount;
    hold.unlock();

    int32_t step = 0;
    int32_t frames = 0;
    if (isTelephone(codec)) {
        step = 10;
        frames = 80;
    } else if (codec == soundformat::kSpeex) {
        step = 20;
        frames = 320;
    } else if (codec == soundformat::kMp3 || codec == soundformat::kAac) {
        step = 20;
        frames = rate * 20 / 1000;
    } else if (codec == soundformat::kNellymoser16k || codec == soundformat::kNellymoser8k
               || codec == soundformat::kNellymoser) {
        frames = samplesPerPacket;
        step = rate > 0 ? int32_t(int64_t(frames) * 1000 / rate) : 0;
    }

    std::unique_lock decoding(jitterLock_);
    if (!decoder_)
        return -1;
    if (!jitter_)
        return 0;
    if (frames <= 0)
        return 0;
    if (frames * bytesPerFrame > buffer->capacity)
        return -1;
    auto* out = reinterpret_cast<int16_t*>(buffer->data.get());
    if (codec != soundformat::kAac) {
        // Only what the decoder still holds from the last packet.
        voiceDescriptor_.sampleCount = 0;
        voiceDescriptor_.length = 0;
        decoder_->setup(&voiceDescriptor_, false, false);
    }
    int32_t produced = decoder_->decode(out, frames, 0);
    uint32_t endTime = 0;
    if (produced <= 0) {
        produced = 0;
        if (decodedSinceBase_ > 0)
            jitterSpan_ = decodedSinceBase_;
        if (insertionLeft_ < 1) {
            JitterBufferPacket packet {};
            packet.data = reinterpret_cast<char*>(packet_);
            packet.len = sizeof packet_;
            spx_int32_t offset = 0;
            const int result = jitter_buffer_get(jitter_, &packet, spx_int32_t(step), &offset);
            if (result == JITTER_BUFFER_INSERTION) {
                produced = decoder_->conceal(out, frames);
                insertionLeft_ = int32_t(packet.span) - step;
                insertionTime_ = uint32_t(step) + packet.timestamp;
                endTime = insertionTime_;
            } else if (result == JITTER_BUFFER_MISSING) {
                produced = concealStep(out, frames);
                endTime = timestampBase_ + uint32_t(decodedSinceBase_);
            } else if (result == JITTER_BUFFER_OK) {
                voiceDescriptor_.data = packet_;
                voiceDescriptor_.length = int32_t(packet.len);
                decoder_->setup(&voiceDescriptor_, false, false);
                timestampBase_ = packet.timestamp;
                concealCount_ = 0;
                produced = decoder_->decode(out, frames, 0);
                decodedSinceBase_ = step;
                endTime = uint32_t(step) + packet.timestamp;
            }
            if (decoder_->activity() <= kQuietActivity)
                jitter_buffer_update_delay(jitter_, &packet, nullptr);
            jitter_buffer_tick(jitter_);
        } else {
            produced = concealStep(out, frames);
            insertionLeft_ -= step;
            insertionTime_ += uint32_t(step);
            endTime = insertionTime_;
        }
        if (produced <= 0)
            return 0;
    } else {
        jitter_buffer_tick(jitter_);
        decodedSinceBase_ += int32_t(int64_t(produced) * 1000 / rate);
        endTime = uint32_t(decodedSinceBase_) + timestampBase_;
    }
    decoding.unlock();

    const int32_t duration = int32_t(int64_t(produced) * 1000 / rate);
    hold.lock();
    buffer->length = produced * bytesPerFrame;
    buffer->endTimestamp = endTime;
    buffer->durationMs = duration;
    queuedMs_ += duration;
    return produced;
}

void StreamAudioPlayer::bufferDone(StreamAudioBuffer* buffer)
{
    std::lock_guard hold(lock_);
    buffer->free = true;
    queuedMs_ -= buffer->durationMs;
    lastBufferTime_ = lastTime_ = buffer->endTimestamp;
    lastTick_ = player::getTickMs();
    if (queuedMs_ < 1 && !isVoiceLocked()) {
        buffering_ = true;
        lastBufferTime_ = 0;
    }
}

int32_t StreamAudioPlayer::playheadTime()
{
    const bool paused = output_->isPaused();
    std::lock_guard hold(lock_);
    if (lastWasEmpty_ || queuedMs_ < 1 || paused || lastTick_ == 0)
        return int32_t(lastTime_);
    lastTime_ = lastBufferTime_ + player::getTickMs() - lastTick_;
    return int32_t(lastTime_);
}

void StreamAudioPlayer::stop(bool flush)
{
    output_->stop();
    if (flush) {
        std::lock_guard hold(lock_);
        for (auto& buffer : pool_)
            output_->unregisterBuffer(buffer.get());
        pool_.clear();
    }
    output_->shutdown();
    {
        std::lock_guard decoding(jitterLock_);
        decoder_.reset();
        if (jitter_)
            jitter_buffer_reset(jitter_);
        insertionLeft_ = concealCount_ = 0;
    }
    std::lock_guard hold(lock_);
    catchUp_.reset();
    queuedMs_ = 0;
    buffering_ = true;
    lastWasEmpty_ = true;
    lastBufferTime_ = lastTick_ = 0;
}

} // namespace media
