#include "net/stream/StreamDataFeeder.h"

#include "media/sound/StreamMessage.h"
#include "net/stream/SampleQueues.h"
#include "net/stream/StreamBuffer.h"
#include "net/stream/ThreadedMediaComponent.h"

#include <algorithm>
#include <cstring>

namespace net::stream {

namespace {

enum Queue : int32_t { kAudioQueue = 0, kVideoQueue = 1, kDataQueue = 2 };

constexpr uint32_t kNoLimit = 0xffffffff;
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
    if (thread_.joinable())
        thread_.join();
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
    const media::StreamMessage* video = buffer_.peekHead(kVideoQueue);
    const media::StreamMessage* audio = buffer_.peekHead(kAudioQueue);
    if (video && video->payloadSize() > 0)
        format.videoCodec = video->payload()[0] & 15;
    int32_t byte = kNoMedia;
    if (audio) {
        const int64_t lead = video ? int64_t(audio->timestamp) - video->timestamp : 0;
        if (video && lead > 0 && lead < kLateAudioMs)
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
    while (!pending_.empty()) {
        StreamSample* sample = pending_.front();
        if (!pipeline_ || !pipeline_->pushSample(sample))
            return false;
        pending_.pop_front();
    }
    return true;
}

bool StreamDataFeeder::endOfData() const
{
    return state_.serverStreamStopped || buffer_.inputEnded();
}

void StreamDataFeeder::chooseSyncStart()
{
    const media::StreamMessage* audio = buffer_.peekHead(kAudioQueue);
    const media::StreamMessage* video = buffer_.peekHead(kVideoQueue);
    const media::StreamMessage* data = buffer_.peekHead(kDataQueue);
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
    std::lock_guard hold(buffer_.lock());
    if (!pipeline_ || rebuild_.load())
        return;
    if (state_.syncPending && state_.syncTarget == -1) {
        chooseSyncStart();
        feedSample(nullptr);
        if (state_.syncTarget < 0)
            return;
    }
    bool audioDone = false, videoDone = false;
    uint32_t limit = kNoLimit;
    for (;;) {
        const media::StreamMessage* audio = buffer_.peekHead(kAudioQueue);
        const media::StreamMessage* video = buffer_.peekHead(kVideoQueue);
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
            if (buffer_.bufferLength(false) < kBufferingThresholdMs && !buffer_.peekHead(kDataQueue)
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
    if (isCommandFrame(*message)) {
        buffer_.popHead(queue)->release();
        return true;
    }
    auto* owned = const_cast<media::StreamMessage*>(message);
    owned->retain();
    StreamSample* sample = StreamSample::wrap(owned);
    if (!sample) {
        owned->release();
        buffer_.popHead(queue)->release();
        return true;
    }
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
    if (avcHeader || aacHeader) {
        StreamSample*& kept = avcHeader ? keptAvc_ : keptAac_;
        if (kept)
            kept->release();
        kept = sample;
    }
    buffer_.popHead(queue)->release();
    return true;
}

void StreamDataFeeder::countDecoded(const Handed& handed)
{
    decoded_.rate.add(handed.time, handed.bytes);
    const bool video = handed.kind == StreamSample::kVideo;
    (video ? decoded_.video : decoded_.audio).add(buffer_.now(), handed.bytes);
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
            const media::StreamMessage* audio = buffer_.peekHead(kAudioQueue);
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
        return false;
    }
    const media::StreamMessage* video = buffer_.peekHead(kVideoQueue);
    if (video && (video->timestamp < message.timestamp
                  || (video->timestamp == message.timestamp && !avcSequenceHeader(*video))))
        return true;
    rebuild_ = true;
    return true;
}

} // namespace net::stream
