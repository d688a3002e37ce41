#include "net/stream/ThreadedMediaComponent.h"

#include "net/stream/AudioAdapter.h"
#include "net/stream/StreamVideoSink.h"
#include "net/stream/ThreadJoin.h"
#include "net/stream/VideoAdapters.h"

#include <cstring>

namespace net::stream {

namespace {

struct DecoderEntry
{
    int32_t codec;
    bool hardware;
};

// Tried in order from a start index: the platform's AVC decoder, then the software adapters.
constexpr DecoderEntry kDecoderTable[] = {
    {kCodecAvc, true},      {kCodecVp6, false},          {kCodecVp6Alpha, false},
    {kCodecSorenson, false}, {kCodecScreenVideo, false}, {kCodecScreenVideo2, false},
};
constexpr int32_t kDecoderEntries = int32_t(sizeof kDecoderTable / sizeof kDecoderTable[0]);

constexpr int32_t kAudioFormats[] = {32, 224, 160, 96, 80, 64, 176, 16, 112, 128, 0, 48, kNoMedia};
constexpr int32_t kVideoCodecs[] = {kCodecVp6, kCodecVp6Alpha, kCodecSorenson, kNoMedia, kCodecScreenVideo,
                                    kCodecScreenVideo2};

constexpr int32_t kAudioSleepMs = 20;
constexpr int32_t kVideoRetryMs = 5;
constexpr int32_t kVideoIdleMs = 1000;

// Format-change payload: format, rate (32-bit big-endian), bytes per sample, channels.
constexpr int32_t kFormatChangeBytes = 7;

} // namespace

StreamSample* makeFormatChange(int32_t kind, int32_t time, int32_t format, const FormatDetails& details)
{
    const uint8_t bytes[kFormatChangeBytes] = {
        uint8_t(format == kNoMedia ? 0 : format), uint8_t(details.sampleRate >> 24),
        uint8_t(details.sampleRate >> 16),               uint8_t(details.sampleRate >> 8),
        uint8_t(details.sampleRate),                     details.bytesPerSample,
        details.channels};
    StreamSample* sample = StreamSample::make(kind, time, StreamSample::kConfiguration, bytes, kFormatChangeBytes);
    // "None" does not fit the byte: the header length marks it.
    if (format == kNoMedia)
        sample->headerLength = 1;
    return sample;
}

bool readFormatChange(const StreamSample& sample, int32_t& format, FormatDetails& details)
{
    if (sample.length < kFormatChangeBytes || !sample.payload)
        return false;
    const uint8_t* p = sample.payload;
    format = sample.headerLength == 1 ? int32_t(kNoMedia) : int32_t(p[0]);
    details.sampleRate = int32_t(uint32_t(p[1]) << 24 | p[2] << 16 | p[3] << 8 | p[4]);
    details.bytesPerSample = p[5];
    details.channels = p[6];
    return true;
}

// --- the decoders' host ---

void ThreadedMediaComponent::DecoderHost::setRenderPath(int32_t path)
{
    if (path)
        owner_.renderPath_ = path;
    if (owner_.events())
        owner_.events()->setRenderPath(owner_.renderPath_);
}

void ThreadedMediaComponent::DecoderHost::inputDrained(int32_t kind)
{
    // Decoders report drained on their own; the engine hears it only once the input has ended.
    if (owner_.inputEnded_.load() && owner_.events())
        owner_.events()->inputDrained(kind);
}

void ThreadedMediaComponent::DecoderHost::fail(int32_t kind, int32_t code)
{
    (kind == kFailAudio ? audioError_ : videoError_).store(code);
}

void ThreadedMediaComponent::DecoderHost::releaseFrameRequest()
{
    if (owner_.frames_)
        owner_.frames_->flush();
    if (owner_.events())
        owner_.events()->releaseFrameRequest();
}

void ThreadedMediaComponent::DecoderHost::replayRequest()
{
    if (owner_.events())
        owner_.events()->replayRequest();
}

// --- the pipeline ---

ThreadedMediaComponent::ThreadedMediaComponent() = default;

ThreadedMediaComponent::~ThreadedMediaComponent()
{
    shutdown(false);
    frames_.reset();
}

bool ThreadedMediaComponent::getCapabilities(CapabilityRecord& capabilities)
{
    capabilities.audioCount = 0;
    for (int32_t format : kAudioFormats)
        if (capabilities.audioCount < CapabilityRecord::kListCapacity)
            capabilities.audioFormats[capabilities.audioCount++] = format;
    capabilities.videoCount = 0;
    for (int32_t codec : kVideoCodecs)
        capabilities.videoCodecs[capabilities.videoCount++] = codec;
    capabilities.flags = 2;
    return true;
}

bool ThreadedMediaComponent::open(const StreamFormat& format, FormatDetails& details)
{
    if (format.outputMode == 1)
        return false;
    shutdown(false);
    format_ = format;
    details_ = details;
    bufferLength_ = format.bufferLength;
    displayFlags_ = format.displayFlags;
    {
        std::lock_guard hold(decoderLock_);
        if (hasVideo() && !selectDecoder(0))
            return false;
    }
    frames_ = std::make_unique<FrameQueue>(1);
    if (hasAudio()) {
        audioDecoder_ = new AudioAdapter;
        StreamFormat audioOnly = format;
        audioOnly.videoCodec = kNoMedia;
        audioOnly.outputMode = 2;
        audioOnly.events = &host_;
        if (!audioDecoder_->open(audioOnly, details_)) {
            shutdown(false);
            return false;
        }
        details = details_;
    }
    ring_ = std::make_unique<PcmRing>(events());
    ring_->setFormat(details_);
    ring_->setVolume(volume_);
    startThreads();
    return true;
}

bool ThreadedMediaComponent::selectDecoder(int32_t start)
{
    if (!hasVideo())
        return true;
    for (int32_t index = start; index < kDecoderEntries; ++index) {
        const DecoderEntry& entry = kDecoderTable[index];
        if (entry.codec != format_.videoCodec || (entry.hardware && format_.softwareOnly))
            continue;
        MediaComponent* decoder = nullptr;
        if (entry.hardware)
            decoder = format_.videoSink ? format_.videoSink->createHardwareDecoder(entry.codec, kNoMedia) : nullptr;
        else
            decoder = createVideoAdapter(entry.codec);
        if (!decoder)
            continue;
        CapabilityRecord capabilities;
        decoder->getCapabilities(capabilities);
        StreamFormat videoOnly = format_;
        videoOnly.audioFormat = kNoMedia;
        videoOnly.events = &host_;
        FormatDetails fresh;
        fresh.renderPath = 1;
        const bool opened = decoder->open(videoOnly, fresh);
        std::string name;
        decoder->getCodecInfo(name);
        if (!opened || ((format_.flags & 1) && name.find("Broadcom") != std::string::npos)) {
            decoder->release();
            continue;
        }
        videoDecoder_ = decoder;
        decoderIndex_ = index;
        renderPath_ = fresh.renderPath;
        decoderFlags_ = fresh.flags;
        host_.takeVideoError();
        decoder->setDisplayFlags(displayFlags_);
        if (seekTime_ >= 0)
            decoder->seek(seekTime_);
        return true;
    }
    return false;
}

void ThreadedMediaComponent::releaseDecoder()
{
    if (videoDecoder_)
        videoDecoder_->release();
    videoDecoder_ = nullptr;
    decoderIndex_ = -1;
}

void ThreadedMediaComponent::startThreads()
{
    if (audioDecoder_ && !audioRunning_.load()) {
        if (audioThread_.joinable())
            audioThread_.join();
        audioRunning_ = true;
        audioThread_ = std::thread([this] { audioLoop(); });
    }
    if (videoDecoder_ && !videoRunning_.load()) {
        if (videoThread_.joinable())
            videoThread_.join();
        videoRunning_ = true;
        videoThread_ = std::thread([this] { videoLoop(); });
    }
}

void ThreadedMediaComponent::stopThreads()
{
    audioRunning_ = false;
    videoRunning_ = false;
    audioWake_.wakeAll();
    videoWake_.wakeAll();
    lastJoinMs_ = joinStopped({&audioThread_, &videoThread_}, "Stream decoding threads");
}

void ThreadedMediaComponent::shutdown(bool keepVideoDecoder)
{
    stopThreads();
    ring_.reset();
    if (audioDecoder_)
        audioDecoder_->release();
    audioDecoder_ = nullptr;
    if (heldAudio_)
        heldAudio_->release();
    heldAudio_ = nullptr;
    if (frames_)
        frames_->flush();
    std::lock_guard hold(decoderLock_);
    if (!keepVideoDecoder) {
        if (heldVideo_)
            heldVideo_->release();
        heldVideo_ = nullptr;
        releaseDecoder();
    }
    if (avcConfiguration_)
        avcConfiguration_->release();
    avcConfiguration_ = nullptr;
}

void ThreadedMediaComponent::wakeVideo()
{
    videoWake_.wakeAll();
}

bool ThreadedMediaComponent::pushSample(StreamSample* sample, bool)
{
    const int32_t limit = bufferLength_.load();
    switch (sample->kind) {
    case StreamSample::kAudio:
    case StreamSample::kAudioMarker:
    case StreamSample::kAudioFormatChange:
        if (limit > 0 && audioQueue_.span() >= uint32_t(limit))
            return false;
        audioQueue_.push(sample);
        ++audioPushes_;
        return true;
    case StreamSample::kVideo:
    case StreamSample::kVideoFormatChange:
        if (limit > 0 && videoQueue_.span() >= uint32_t(limit) && sample->decodeTime > requestedTime_.load())
            return false;
        videoQueue_.push(sample);
        if (videoQueue_.span() < 1)
            wakeVideo();
        return true;
    default:
        sample->release();
        return true;
    }
}

void ThreadedMediaComponent::getStats(StreamStatsRecord& stats)
{
    {
        std::lock_guard hold(decoderLock_);
        if (videoDecoder_)
            videoDecoder_->getStats(stats);
    }
    stats.audioSamplesQueued = int32_t(audioQueue_.size());
    stats.videoSamplesQueued = int32_t(videoQueue_.size());
    stats.droppedFrames += framesSkipped_.load() + (frames_ ? frames_->dropped() : 0);
    stats.reserved = 0;
}

void ThreadedMediaComponent::endOfInput()
{
    std::lock_guard hold(decoderLock_);
    inputEnded_ = true;
    audioTold_ = false;
    videoTold_ = false;
}

void ThreadedMediaComponent::setBufferLength(int32_t ms)
{
    if (bufferLength_.load() == 0 && ms != 0 && hasAudio() && !audioRunning_.load())
        startThreads();
    bufferLength_ = ms;
}

bool ThreadedMediaComponent::reconfigure(const StreamFormat& format, FormatDetails&)
{
    if ((format.audioFormat & 0xf0) == kSoundAac && format.audioFormat != kNoMedia)
        return false;
    // Sound coming to a pipeline opened without any has no decoder or thread to go to: it is rebuilt.
    if (format.audioFormat != kNoMedia && !audioDecoder_)
        return false;
    if (videoDecoder_ || format.videoCodec == kNoMedia)
        return true;
    std::lock_guard control(controlLock_);
    videoRunning_ = false;
    wakeVideo();
    if (videoThread_.joinable())
        videoThread_.join();
    {
        std::lock_guard hold(decoderLock_);
        format_.videoCodec = format.videoCodec;
        format_.width = format.width;
        format_.height = format.height;
        selectDecoder(0);
    }
    startThreads();
    return true;
}

void ThreadedMediaComponent::setDisplayFlags(uint8_t flags)
{
    std::lock_guard hold(decoderLock_);
    displayFlags_ = flags;
    if (videoDecoder_)
        videoDecoder_->setDisplayFlags(flags);
}

void ThreadedMediaComponent::seek(int32_t time)
{
    std::lock_guard control(controlLock_);
    stopThreads();
    if (heldAudio_)
        heldAudio_->release();
    heldAudio_ = nullptr;
    audioQueue_.flush(true);
    {
        std::lock_guard hold(decoderLock_);
        if (heldVideo_)
            heldVideo_->release();
        heldVideo_ = nullptr;
    }
    videoQueue_.flush(true);
    if (ring_)
        ring_->flush();
    if (frames_)
        frames_->flush();
    {
        std::lock_guard hold(decoderLock_);
        if (videoDecoder_)
            videoDecoder_->seek(time);
        if (audioDecoder_)
            audioDecoder_->seek(time);
        inputEnded_ = false;
        audioTold_ = false;
        videoTold_ = false;
    }
    requestedTime_ = time;
    seekTime_ = time;
    startThreads();
}

bool ThreadedMediaComponent::stop(bool keepDecoder)
{
    if (!keepDecoder)
        shutdown(true);
    std::lock_guard hold(decoderLock_);
    return videoDecoder_ ? videoDecoder_->stop(keepDecoder) : true;
}

bool ThreadedMediaComponent::getFrame(int32_t time, FrameRecord& frame, bool exact)
{
    if (time != FrameQueue::kNewest)
        requestedTime_ = time;
    bool got = false;
    if (format_.outputMode == 2 && !(decoderFlags_ & 1)) {
        got = frames_ && frames_->take(time, exact, frame);
    } else {
        std::lock_guard hold(decoderLock_);
        if (videoDecoder_ && videoDecoder_->getFrame(time, frame, exact)) {
            frame.owner = videoDecoder_;
            videoDecoder_->addRef();
            got = true;
        }
    }
    if (got)
        wakeVideo();
    return got;
}

void ThreadedMediaComponent::releaseFrame(FrameRecord& frame)
{
    // The frame's own reference keeps its decoder alive, and decoders give images back to the sink
    // under the sink's lock: the player thread never waits here for a picture being decoded.
    FrameQueue::giveBack(frame);
    wakeVideo();
}

bool ThreadedMediaComponent::readAudio(PcmRequest& request)
{
    request.bytes = 0;
    if (!ring_)
        return false;
    const bool settled = !audioRunning_.load() || audioSettledAt_.load() == audioPushes_.load();
    if (request.minimum > 0 && !settled && ring_->hasFreeBuffer() && ring_->bytesQueued() < request.minimum)
        return false;
    request.bytes = ring_->read(request.buffer, request.size, request.time);
    return request.bytes > 0;
}

void ThreadedMediaComponent::setVolume(int32_t percent)
{
    volume_ = percent;
    if (ring_)
        ring_->setVolume(percent);
}

void ThreadedMediaComponent::getVideoSize(int32_t& width, int32_t& height)
{
    std::lock_guard hold(decoderLock_);
    if (videoDecoder_)
        videoDecoder_->getVideoSize(width, height);
}

bool ThreadedMediaComponent::getCodecInfo(std::string& text)
{
    std::lock_guard hold(decoderLock_);
    return videoDecoder_ && videoDecoder_->getCodecInfo(text);
}

// --- the audio thread ---

bool ThreadedMediaComponent::audioPass()
{
    bool worked = false;
    while (ring_->hasFreeBuffer()) {
        int32_t room = 0;
        uint8_t* buffer = ring_->acquire(room);
        if (!buffer)
            break;
        PcmRequest request {buffer, room};
        if (!audioDecoder_->readAudio(request) || request.bytes <= 0)
            break;
        ring_->commit(request.time, request.bytes);
        worked = true;
    }
    StreamSample* sample = heldAudio_ ? heldAudio_ : audioQueue_.popOldest();
    heldAudio_ = nullptr;
    if (!sample)
        return worked;
    switch (sample->kind) {
    case StreamSample::kAudio:
        if (audioDecoder_->pushSample(sample))
            return true;
        heldAudio_ = sample;
        return worked;
    case StreamSample::kAudioFormatChange: {
        int32_t format = kNoMedia;
        FormatDetails details = details_;
        if (!ring_->hasFreeBuffer() || !readFormatChange(*sample, format, details)) {
            heldAudio_ = ring_->hasFreeBuffer() ? nullptr : sample;
            if (!heldAudio_)
                sample->release();
            return worked;
        }
        format_.audioFormat = format;
        details_ = details;
        if (format != kNoMedia) {
            StreamFormat audioOnly = format_;
            audioOnly.videoCodec = kNoMedia;
            audioOnly.outputMode = 2;
            audioOnly.events = &host_;
            audioDecoder_->reconfigure(audioOnly, details_);
        }
        const int32_t time = sample->decodeTime;
        if (!audioDecoder_->pushSample(sample))
            sample->release();
        ring_->markFormatChange(time, details_);
        if (events())
            events()->setRenderPath(renderPath_);
        return true;
    }
    case StreamSample::kAudioMarker:
        if (!ring_->markGap(sample->decodeTime)) {
            heldAudio_ = sample;
            return worked;
        }
        sample->release();
        return true;
    default:
        sample->release();
        return true;
    }
}

void ThreadedMediaComponent::audioLoop()
{
    while (audioRunning_.load()) {
        const uint32_t pushes = audioPushes_.load();
        if (audioPass())
            continue;
        audioSettledAt_ = pushes;
        {
            std::lock_guard hold(decoderLock_);
            if (inputEnded_.load() && audioQueue_.size() == 0 && !heldAudio_ && hasAudio() && !audioTold_) {
                audioDecoder_->endOfInput();
                audioTold_ = true;
            }
        }
        audioWake_.wait(kAudioSleepMs);
    }
}

// --- the video thread ---

bool ThreadedMediaComponent::handleVideoSample(StreamSample* sample)
{
    if (sample->kind == StreamSample::kVideoFormatChange) {
        const int32_t codec = sample->length > 0 ? int32_t(sample->payload[0]) : int32_t(kNoMedia);
        if (codec != format_.videoCodec || (renderPath_ == 1 && fallback_)) {
            if (videoDecoder_)
                videoDecoder_->endOfInput();
            releaseDecoder();
            if (codec != format_.videoCodec)
                fallback_ = false;
            format_.videoCodec = codec;
            selectDecoder(0);
            host_.setRenderPath(renderPath_);
            if (!videoDecoder_) {
                sample->release();
                if (events())
                    events()->fail(kFailVideo, 0);
                return true;
            }
        }
        return videoDecoder_->pushSample(sample);
    }
    const bool avcHeader = sample->frameType == StreamSample::kConfiguration && sample->length > 1
                        && (sample->payload[0] & 15) == kCodecAvc && sample->payload[1] == 0;
    if (avcHeader) {
        if (avcConfiguration_)
            avcConfiguration_->release();
        sample->addRef();
        avcConfiguration_ = sample;
    }
    const bool accepted = videoDecoder_->pushSample(sample);
    const int32_t error = host_.takeVideoError();
    if (error == kFallbackError && !accepted) {
        const int32_t failed = decoderIndex_;
        releaseDecoder();
        if (selectDecoder(failed + 1)) {
            if (avcConfiguration_) {
                avcConfiguration_->addRef();
                if (!videoDecoder_->pushSample(avcConfiguration_))
                    avcConfiguration_->release();
            }
            fallback_ = true;
            host_.setRenderPath(renderPath_);
            if (events())
                events()->replayRequest();
        } else if (events()) {
            events()->fail(kFailVideo, error);
        }
    } else if (error && events()) {
        events()->fail(kFailVideo, error);
    }
    if (!accepted && !videoDecoder_) {
        sample->release();
        return true;
    }
    return accepted;
}

void ThreadedMediaComponent::videoLoop()
{
    while (videoRunning_.load()) {
        bool holding = false;
        {
            std::lock_guard hold(decoderLock_);
            if (!videoDecoder_)
                break;
            while (format_.outputMode == 2 && !(decoderFlags_ & 1) && frames_->hasRoom()) {
                FrameRecord frame;
                if (!videoDecoder_->getFrame(requestedTime_.load(), frame, false))
                    break;
                frame.owner = videoDecoder_;
                videoDecoder_->addRef();
                if (!frames_->add(frame))
                    FrameQueue::giveBack(frame);
            }
            StreamSample* sample = heldVideo_;
            heldVideo_ = nullptr;
            if (!sample) {
                int32_t skipped = 0;
                sample = videoQueue_.takeForTime(requestedTime_.load(), skipped);
                framesSkipped_ += skipped;
            }
            if (sample && videoDecoder_ && !handleVideoSample(sample))
                heldVideo_ = sample;
            if (inputEnded_.load() && videoQueue_.size() == 0 && !heldVideo_ && hasVideo() && videoDecoder_
                && !videoTold_) {
                videoDecoder_->endOfInput();
                videoTold_ = true;
            }
            holding = heldVideo_ != nullptr;
            if (sample && !holding)
                continue;
        }
        videoWake_.wait(holding && frames_->hasRoom() ? kVideoRetryMs : kVideoIdleMs);
    }
}

} // namespace net::stream
