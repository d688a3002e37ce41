#include "net/stream/StreamDataFeeder.h"

#include "media/sound/StreamMessage.h"
#include "net/stream/SampleQueues.h"
#include "net/stream/StreamBuffer.h"
#include "net/stream/ThreadJoin.h"
#include "net/stream/ThreadedMediaComponent.h"

#include <algorithm>
#include <cstring>

namespace net::stream {

namespace {

enum Queue : int32_t { kAudioQueue = 0, kVideoQueue = 1, kDataQueue = 2 };

// Audio this much later than the first video plays as a stream of its own: the stream starts video-only.
constexpr int32_t kLateAudioMs = 300;
constexpr int32_t kGapLeadMs = 500;
constexpr uint32_t kBufferingThresholdMs = 80;
constexpr uint8_t kMp3Stereo44k = 47;
constexpr int32_t kCommandFrame = 5;

bool isAudio(const media::StreamMessage& message)
{
    return message.kind() == media::StreamMessage::Kind::kAudio;
}

bool isCommandFrame(const media::StreamMessage& message)
{
    return !isAudio(message) && message.payloadSize() > 1 && message.payload()[0] >> 4 == kCommandFrame;
}

bool avcSequenceHeader(const media::StreamMessage& message)
{
    return !isAudio(message) && message.payloadSize() > 1 && (message.payload()[0] & 15) == kCodecAvc
        && message.payload()[1] == 0 && !isCommandFrame(message);
}

bool seekGroupStart(const media::StreamMessage& message)
{
    return isCommandFrame(message) && (message.payload()[1] == 0 || message.payload()[1] == 2);
}

bool seekGroupEnd(const media::StreamMessage* message)
{
    return message && isCommandFrame(*message) && (message->payload()[1] == 1 || message->payload()[1] == 3);
}

bool aacSequenceHeader(const media::StreamMessage& message)
{
    return isAudio(message) && message.payloadSize() > 1 && message.payload()[0] >> 4 == 10 && message.payload()[1] == 0;
}

void detailsOfSoundByte(uint8_t byte, FormatDetails& details)
{
    const int32_t rateIndex = byte >> 2 & 3;
    details.sampleRate = rateIndex == 0 ? 5512 : 11025 << (rateIndex - 1);
    details.bytesPerSample = byte & 2 ? 2 : 1;
    details.channels = byte & 1 ? 2 : 1;
}

bool listed(const int32_t* list, int32_t count, int32_t value)
{
    return std::find(list, list + count, value) != list + count;
}

// A kept configuration sent again at another time: a copy, as the decoding threads may still read
// the kept one.
StreamSample* restamped(const StreamSample& kept, int32_t time)
{
    StreamSample* copy = StreamSample::make(kept.kind, time, kept.frameType, kept.payload, kept.length);
    copy->headerLength = kept.headerLength;
    return copy;
}

bool sameBytes(const StreamSample& kept, const media::StreamMessage& message)
{
    return kept.length == message.payloadSize()
        && std::memcmp(kept.payload, message.payload(), size_t(kept.length)) == 0;
}

} // namespace

StreamDataFeeder::StreamDataFeeder(StreamBuffer& buffer, PlaybackState& state) : buffer_(buffer), state_(state) {}

StreamDataFeeder::~StreamDataFeeder()
{
    stop();
    for (StreamSample* sample : pending_)
        sample->release();
    if (keptAvc_)
        keptAvc_->release();
    if (keptAac_)
        keptAac_->release();
    if (pipeline_)
        pipeline_->release();
}

void StreamDataFeeder::setPipeline(MediaComponent* pipeline, const StreamFormat& format, const FormatDetails& details)
{
    std::lock_guard hold(buffer_.lock());
    if (pipeline)
        pipeline->addRef();
    if (pipeline_)
        pipeline_->release();
    pipeline_ = pipeline;
    format_ = format;
    details_ = details;
    endTold_ = false;
    inSeekGroup_ = false;
    rebuild_ = false;
}

void StreamDataFeeder::start()
{
    if (running_.load())
        return;
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    thread_ = std::thread([this] { loop(); });
}

void StreamDataFeeder::stop()
{
    running_ = false;
    wake();
    lastJoinMs_ = joinStopped({&thread_}, "The stream's data feeder");
}

void StreamDataFeeder::wake()
{
    wakeSignal_.wakeAll();
}

void StreamDataFeeder::loop()
{
    while (running_.load()) {
        pass();
        wakeSignal_.wait(kPassMs);
    }
}

bool StreamDataFeeder::probeCodecs(StreamFormat& format, FormatDetails& details)
{
    std::lock_guard hold(buffer_.lock());
    const media::StreamMessage* video = head(kVideoQueue);
    // Held sound is heard as it comes, past the pipeline: it needs no gap there.
    const media::StreamMessage* audio = held_ ? held_->peek(kAudioQueue) : head(kAudioQueue);
    if (video && video->payloadSize() > 0)
        format.videoCodec = video->payload()[0] & 15;
    int32_t byte = kNoMedia;
    if (audio) {
        const int64_t lead = video ? int64_t(audio->timestamp) - video->timestamp : 0;
        if (video && lead > 0 && lead < kLateAudioMs && !held_)
            appendPending(StreamSample::make(StreamSample::kAudioMarker, int32_t(video->timestamp), 0, nullptr, 0));
        if (audio->payloadSize() == 0 || (video && lead >= kLateAudioMs))
            byte = video ? int32_t(kNoMedia) : kMp3Stereo44k;
        else
            byte = audio->payload()[0];
    }
    format.audioFormat = byte == kNoMedia ? int32_t(kNoMedia) : byte & 0xf0;
    if (byte != kNoMedia) {
        detailsOfSoundByte(uint8_t(byte), details);
        audioByte_ = uint8_t(byte);
    }
    return true;
}

void StreamDataFeeder::appendPending(StreamSample* sample)
{
    pending_.push_back(sample);
}

bool StreamDataFeeder::pushPending()
{
    // Sound and its markers go first, so that a repositioned pipeline has its audio format before
    // the pictures.
    for (bool video : {false, true}) {
        for (auto at = pending_.begin(); at != pending_.end();) {
            if (((*at)->kind == StreamSample::kVideo) != video) {
                ++at;
                continue;
            }
            if (!pipeline_ || !pipeline_->pushSample(*at))
                return false;
            at = pending_.erase(at);
        }
    }
    return true;
}

void StreamDataFeeder::resendAacConfig(int32_t time)
{
    if (format_.audioFormat != kSoundAac || !keptAac_)
        return;
    const media::StreamMessage* audio = head(kAudioQueue);
    if (audio ? aacSequenceHeader(*audio) : time < 0)
        return;
    appendPending(restamped(*keptAac_, time >= 0 ? time : int32_t(audio->timestamp)));
}

void StreamDataFeeder::resendAvcConfig()
{
    if (format_.videoCodec != kCodecAvc || !keptAvc_)
        return;
    const media::StreamMessage* video = head(kVideoQueue);
    if (video && avcSequenceHeader(*video))
        return;
    appendPending(restamped(*keptAvc_, video ? int32_t(video->timestamp) : int32_t(state_.playhead * 1000)));
}

const media::StreamMessage* StreamDataFeeder::head(int32_t queue) const
{
    if (!held_)
        return buffer_.peekHead(queue);
    return queue == kAudioQueue ? nullptr : held_->peek(queue);
}

const media::StreamMessage* StreamDataFeeder::second(int32_t queue) const
{
    return held_ ? held_->peekSecond(queue) : buffer_.peekSecond(queue);
}

media::StreamMessage* StreamDataFeeder::takeHead(int32_t queue)
{
    return held_ ? held_->popHead(queue) : buffer_.popHead(queue);
}

bool StreamDataFeeder::endOfData() const
{
    return state_.serverStreamStopped || buffer_.inputEnded();
}

void StreamDataFeeder::chooseSyncStart()
{
    const media::StreamMessage* audio = head(kAudioQueue);
    const media::StreamMessage* video = head(kVideoQueue);
    const media::StreamMessage* data = head(kDataQueue);
    const bool audioNotExpected = buffer_.bufferTime() == 0 || (buffer_.buffering() && !endOfData());
    int64_t target = -1;
    const auto gapAt = [&](int64_t time) {
        appendPending(StreamSample::make(StreamSample::kAudioMarker, int32_t(time), 0, nullptr, 0));
        audioWithoutPayload_ = true;
        target = time;
    };
    if (format_.audioFormat == kNoMedia) {
        const media::StreamMessage* candidate = video ? video : !audioNotExpected && audio ? audio : data;
        if (!candidate && !endTold_)
            return;
        target = candidate ? int64_t(candidate->timestamp) : int64_t(state_.playhead * 1000);
    } else if (audio || endTold_) {
        target = audio ? int64_t(audio->timestamp) : std::max<int64_t>(0, state_.lastFedAudio.load());
        if (video && video->timestamp < target)
            gapAt(std::max<int64_t>(target - kGapLeadMs, video->timestamp));
    } else if (!audioNotExpected && (video || data)) {
        gapAt((video ? video : data)->timestamp);
    }
    if (target >= 0)
        state_.syncTarget = int32_t(target);
}

void StreamDataFeeder::pass()
{
    // The network thread may drop a held kind queue: the heads taken here stay while the lock is held.
    std::unique_lock<std::recursive_mutex> heldHold;
    if (held_)
        heldHold = std::unique_lock<std::recursive_mutex>(held_->lock());
    std::lock_guard hold(buffer_.lock());
    if (!pipeline_ || rebuild_.load())
        return;
    if (state_.syncPending && state_.syncTarget == -1) {
        chooseSyncStart();
        feedSample(nullptr);
        if (state_.syncTarget < 0)
            return;
    }
    // Held pictures wait while the stream is paused: they would show at once.
    if (held_ && state_.paused)
        return;
    bool audioDone = false, videoDone = false;
    // A play2 transition feeds no further than the point it switches at.
    uint32_t limit = uint32_t(state_.transitionTarget.load());
    for (;;) {
        const media::StreamMessage* audio = head(kAudioQueue);
        const media::StreamMessage* video = head(kVideoQueue);
        // Video goes first unless audio is strictly earlier.
        const bool chooseAudio = videoDone || !video || (audio && !audioDone && audio->timestamp < video->timestamp);
        const media::StreamMessage* message = chooseAudio ? audio : video;
        bool& done = chooseAudio ? audioDone : videoDone;
        const bool otherDone = chooseAudio ? videoDone : audioDone;
        const media::StreamMessage* other = chooseAudio ? video : audio;
        if (!message) {
            if (endOfData() && !state_.paused && !audio && !video && !endTold_) {
                pipeline_->endOfInput();
                endTold_ = true;
            }
            if (!held_ && buffer_.bufferLength(true) < kBufferingThresholdMs && !head(kDataQueue)
                && !buffer_.inputEnded() && !audioWithoutPayload_ && !buffer_.buffering())
                buffer_.enterBuffering();
            if (otherDone || !other)
                break;
            done = true;
            continue;
        }
        if (checkCodecChange(*message)) {
            if (done)
                break;
            done = true;
            limit = std::min(limit, message->timestamp);
            continue;
        }
        (chooseAudio ? state_.lastFedAudio : state_.lastFedVideo) = int32_t(message->timestamp);
        if (message->timestamp > limit)
            break;
        const uint32_t time = message->timestamp;
        if (feedSample(message))
            continue;
        done = true;
        if (!chooseAudio && format_.audioFormat != kNoMedia && !audio && !audioDone) {
            const int32_t lastAudio = state_.lastFedAudio.load();
            const int32_t playheadMs = int32_t(state_.playhead * 1000);
            if (lastAudio < int32_t(time) && format_.outputMode == 2 && lastAudio - playheadMs < kAudioLostLeadMs
                && !audioWithoutPayload_) {
                // The stream's audio has stopped: it goes on as video only, from the playhead.
                format_.audioFormat = kNoMedia;
                state_.audioFormat = kNoMedia;
                state_.syncTarget = playheadMs;
                state_.syncPending = true;
            }
        }
        if (otherDone || !other)
            break;
    }
}

bool StreamDataFeeder::feedSample(const media::StreamMessage* message)
{
    if (!pushPending())
        return false;
    if (!message)
        return true;
    const int32_t queue = isAudio(*message) ? kAudioQueue : kVideoQueue;
    const media::StreamMessage* following = queue == kVideoQueue ? second(kVideoQueue) : nullptr;
    if (isCommandFrame(*message))
        return takeCommandFrame(*message, following);
    if (inSeekGroup_ && queue == kVideoQueue && !following)
        return false;
    auto* owned = const_cast<media::StreamMessage*>(message);
    owned->retain();
    StreamSample* sample = StreamSample::wrap(owned);
    if (!sample) {
        owned->release();
        takeHead(queue)->release();
        return true;
    }
    // A picture inside a seek-frame group goes a millisecond early, or late when a mark follows
    // it, so that it never shares its time with a mark.
    if (inSeekGroup_ && queue == kVideoQueue)
        sample->decodeTime += isCommandFrame(*following) ? 1 : -1;
    if (queue == kAudioQueue)
        audioWithoutPayload_ = message->payloadSize() == 0;
    const bool avcHeader = avcSequenceHeader(*message), aacHeader = aacSequenceHeader(*message);
    // The pipeline may be done with the sample before the push returns: a kept one is held first.
    if (avcHeader || aacHeader)
        sample->addRef();
    const Handed handed {sample->kind, uint32_t(sample->decodeTime), uint32_t(sample->length)};
    if (!pipeline_->pushSample(sample)) {
        if (avcHeader || aacHeader)
            sample->release();
        sample->release();
        return false;
    }
    countDecoded(handed);
    if (state_.backBufferInUse)
        buffer_.recordPlayed(*message);
    if (avcHeader || aacHeader) {
        StreamSample*& kept = avcHeader ? keptAvc_ : keptAac_;
        if (kept)
            kept->release();
        kept = sample;
    }
    takeHead(queue)->release();
    return true;
}

bool StreamDataFeeder::takeCommandFrame(const media::StreamMessage& command, const media::StreamMessage* following)
{
    const int32_t time = int32_t(command.timestamp);
    if (seekGroupStart(command)) {
        if (!following) {
            takeHead(kVideoQueue)->release();
            return false;
        }
        // A group that starts before anything was shown: the pipeline starts at the group, with
        // the configurations its decoders need there.
        if (!state_.syncPending && !seekGroupEnd(following) && state_.framesPresented == 0) {
            pipeline_->seek(time + 1);
            resendAvcConfig();
            resendAacConfig(time + 1);
            if (format_.audioFormat != kNoMedia && !head(kAudioQueue))
                appendPending(StreamSample::make(StreamSample::kAudioMarker, time + 1, 0, nullptr, 0));
        }
        inSeekGroup_ = true;
    } else if (seekGroupEnd(&command)) {
        inSeekGroup_ = false;
    }
    takeHead(kVideoQueue)->release();
    return true;
}

void StreamDataFeeder::countDecoded(const Handed& handed)
{
    decoded_.rate.add(handed.time, handed.bytes);
    const bool video = handed.kind == StreamSample::kVideo;
    const uint32_t now = buffer_.now();
    (video ? decoded_.video : decoded_.audio).add(now, handed.bytes);
    decoded_.usage.sample(now);
    if (video && decoded_.videoStartTime < 0)
        decoded_.videoStartTime = int32_t(handed.time);
}

StreamDataFeeder::Decoded StreamDataFeeder::decoded() const
{
    std::lock_guard hold(buffer_.lock());
    return decoded_;
}

void StreamDataFeeder::clearDecoded()
{
    std::lock_guard hold(buffer_.lock());
    decoded_ = Decoded();
}

bool StreamDataFeeder::checkCodecChange(const media::StreamMessage& message)
{
    if (message.payloadSize() == 0)
        return false;
    CapabilityRecord capabilities;
    if (!isAudio(message)) {
        const int32_t codec = message.payload()[0] & 15;
        if (isCommandFrame(message))
            return false;
        if (codec == format_.videoCodec && !(avcSequenceHeader(message) && keptAvc_ && !sameBytes(*keptAvc_, message)))
            return false;
        pipeline_->getCapabilities(capabilities);
        StreamFormat changed = format_;
        changed.videoCodec = codec;
        FormatDetails details = details_;
        const bool hadVideo = format_.videoCodec != kNoMedia;
        if (!hadVideo || !listed(capabilities.videoCodecs, capabilities.videoCount, codec)
            || !pipeline_->reconfigure(changed, details)) {
            const media::StreamMessage* audio = head(kAudioQueue);
            if (audio && audio->timestamp < message.timestamp)
                return true;
            rebuild_ = true;
            return true;
        }
        if (!pipeline_->pushSample(makeFormatChange(StreamSample::kVideoFormatChange, int32_t(message.timestamp), codec, details_)))
            return true;
        format_.videoCodec = codec;
        return false;
    }
    const uint8_t byte = message.payload()[0];
    if (byte == audioByte_)
        return false;
    StreamFormat changed = format_;
    changed.audioFormat = byte & 0xf0;
    FormatDetails details = details_;
    detailsOfSoundByte(byte, details);
    pipeline_->getCapabilities(capabilities);
    if (listed(capabilities.audioFormats, capabilities.audioCount, byte & 0xf0) && pipeline_->reconfigure(changed, details)) {
        if (!pipeline_->pushSample(
                makeFormatChange(StreamSample::kAudioFormatChange, int32_t(message.timestamp), byte & 0xf0, details)))
            return true;
        format_.audioFormat = byte & 0xf0;
        details_ = details;
        audioByte_ = byte;
        resendAacConfig(-1);
        return false;
    }
    const media::StreamMessage* video = head(kVideoQueue);
    if (video && (video->timestamp < message.timestamp
                  || (video->timestamp == message.timestamp && !avcSequenceHeader(*video))))
        return true;
    rebuild_ = true;
    return true;
}

} // namespace net::stream
