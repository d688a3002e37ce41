#include "net/stream/NetStreamCore.h"

#include "legacy/natives/LegacyCamera.h"

#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetrySpan.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/PlayerServices.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "media/sound/SoundXform.h"
#include "media/sound/StreamAudioPlayer.h"
#include "media/sound/StreamMessage.h"
#include "net/ReservedHandlers.h"
#include "net/rtmp/ChunkWriter.h"
#include "net/rtmp/ConnectCommand.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "net/rtmp/RtmpWire.h"
#include "net/rtmp/StreamMessageQueue.h"
#include "net/stream/StreamAudioChannel.h"
#include "net/stream/StreamDataFeeder.h"
#include "net/stream/StreamVideoOutput.h"
#include "net/stream/StreamVideoSink.h"
#include "net/stream/ThreadedMediaComponent.h"
#include "net/stream/VideoPresenter.h"
#include "net/stream/sources/AppendedBytesReader.h"
#include "net/stream/sources/ProgressiveStreamSource.h"
#include "platform/host/core/Clock.h"
#include "platform/host/foundation/FileManager.h"
#include "player/LogFiles.h"

#include "vm/bytes/DataIOBase.h"
#include "vm/core/AtomList.h"
#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>

namespace net::stream {

namespace {

using rtmp::isNumber;
using rtmp::isObject;
using rtmp::isString;
using rtmp::textOf;

using media::StreamMessage;
using rtmp::RtmpCommandCodec;

// The AVC packet type that ends a sequence.
constexpr uint8_t kAvcEndOfSequence = 2;

enum Kind : int32_t { kAudio = 0, kVideo = 1, kData = 2 };

// The info object's fields, in the order of the statistics' figures.
constexpr const char* kInfoFigureNames[20] = {
    "currentBytesPerSecond", "byteCount",          "maxBytesPerSecond",     "audioBytesPerSecond",   "audioByteCount",
    "videoBytesPerSecond",   "videoByteCount",     "dataBytesPerSecond",    "dataByteCount",         "playbackBytesPerSecond",
    "droppedFrames",         "audioBufferByteLength", "videoBufferByteLength", "dataBufferByteLength", "audioBufferLength",
    "videoBufferLength",     "dataBufferLength",   "SRTT",                  "audioLossRate",         "videoLossRate",
};

// Channel weights and drop rules: audio first, video last; unsent sound is bounded, the oldest
// half going when a thousand wait.
constexpr uint32_t kChannelWeights[3] = {100, 1, 10};
constexpr int32_t kChannelMaximumLengths[3] = {1000, -1, -1};
constexpr int32_t kChannelDropCounts[3] = {500, 1, 1};

// User control events.
constexpr uint16_t kStreamBegin = 0;
constexpr uint16_t kStreamEof = 1;
constexpr uint16_t kSetBufferLength = 3;
constexpr uint16_t kStreamIsRecorded = 4;
// The server's reports of where a switch stands in the client's buffer.
constexpr uint16_t kFirstInBufferPosition = 43;
constexpr uint16_t kLastInBufferPosition = 45;
constexpr int32_t kSwitchesOnTimeCapability = 0x80;
constexpr int32_t kInBufferSeekCapability = 0x40;
// A stream paused into its buffer has its server pause for real once this much is buffered at a
// tick (at most the stream's max pause buffer time), or at a pause beyond the second bound.
constexpr uint32_t kPauseTickBound = 60000;
constexpr uint32_t kPauseSendBound = 600000;

// The RTMP aggregate message: FLV tags of the stream in one message.
constexpr uint8_t kWireAggregate = 22;

constexpr int32_t kCommandsPerService = 16;
constexpr int32_t kDataMessagesPerStep = 64;
// A reset play of a stream that the command does not say when to start.
constexpr double kDefaultStart = -2;

bool isBoolean(vm::Atom value)
{
    return value == vm::kTrueAtom || value == vm::kFalseAtom;
}

bool contains(const uint8_t* bytes, size_t length, const char* text)
{
    const size_t wanted = std::strlen(text);
    return length >= wanted && std::search(bytes, bytes + length, text, text + wanted) != bytes + length;
}

uint32_t millisecondsOf(double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double ms = std::trunc(seconds * 1000);
    return ms >= 4294967295.0 ? 0xffffffff : uint32_t(ms);
}

} // namespace

// What the pipeline's threads ask of the engine: recorded here, acted on by the playback step.
class NetStreamCore::PipelineEvents final : public MediaComponentEvents {
public:
    void setRenderPath(int32_t path) override { renderPath = path; }
    void inputDrained(int32_t kind) override { drained |= kind == kFailAudio ? 1 : 2; }
    void reposition(int32_t, const FormatDetails& details) override
    {
        std::lock_guard<std::mutex> hold(lock);
        repositionDetails = details;
        repositioned = true;
    }
    void fail(int32_t, int32_t) override { failed = true; }
    void releaseFrameRequest() override { releaseFrame = true; }
    bool takeReposition(FormatDetails& details)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!repositioned)
            return false;
        repositioned = false;
        details = repositionDetails;
        return true;
    }
    void reset()
    {
        drained = 0;
        failed = false;
        releaseFrame = false;
        std::lock_guard<std::mutex> hold(lock);
        repositioned = false;
    }

    std::atomic<int32_t> renderPath {1};
    // Bit 0 audio, bit 1 video.
    std::atomic<int32_t> drained {0};
    std::atomic<bool> failed {false};
    std::atomic<bool> releaseFrame {false};

private:
    std::mutex lock;
    bool repositioned = false;
    FormatDetails repositionDetails;
};

// The engine's side of presenting frames: size changes wait for the step to post them, since a
// status handler may close the stream.
class NetStreamCore::Presentation final : public PresentationTarget {
public:
    explicit Presentation(NetStreamCore& engine) : engine_(engine) {}
    // Without a video object, or with a frame it cannot draw, the frame still counts as shown.
    bool attachFrame(const FrameRecord& frame) override
    {
        if (engine_.picture_)
            engine_.picture_->draw(frame);
        engine_.feedTexture(frame);
        return true;
    }
    void dimensionChanged(int32_t width, int32_t height) override { sizes.emplace_back(width, height); }
    void reportRenderState(bool accelerated) override
    {
        if (display::SObject* video = engine_.picture_ ? engine_.picture_->video() : nullptr)
            engine_.reportVideoRenderState(*video, accelerated);
        if (!engine_.texture_ || !engine_.presenter_->hasCurrentFrame())
            return;
        engine_.textureRenderType_ = accelerated ? 2 : 1;
        engine_.textureColourSpace_ = frameColourSpaceIndex(engine_.presenter_->currentFrame());
    }

    std::vector<std::pair<int32_t, int32_t>> sizes;

private:
    NetStreamCore& engine_;
};

// One sending channel of the stream on the connection's writer; it also holds the stream's
// incoming commands for the player's thread.
class NetStreamCore::Channel {
public:
    rtmp::StreamMessageQueue queue;
    rtmp::ChunkStream* bound = nullptr;
    rtmp::ChunkWriter* writer = nullptr;
};

// What a progressive source gives the stream goes where a server's messages go: into the stream
// buffer, played by the same step.
class NetStreamCore::SourceEngine final : public ProgressiveSourceEngine {
public:
    explicit SourceEngine(NetStreamCore& stream) : stream_(stream) {}

    bool sourceStatus(const char* code, const char* level, const std::string& details) override
    {
        return keepsSource([&] { stream_.postStatus(code, level, details); });
    }
    void closeForCacheFailure() override { stream_.close(false); }
    uint32_t bufferTimeMs() override { return stream_.bufferTime_; }
    bool queueFull() override
    {
        // A paused stream's buffer lets go of what it is given: the source keeps it until the resume.
        if (stream_.state_.paused)
            return true;
        StreamBuffer& buffer = stream_.buffer_;
        std::lock_guard<std::recursive_mutex> guard(buffer.lock());
        const bool audioSpan = stream_.state_.audioFormat == PlaybackState::kNoCodec ||
                               buffer.kindLength(int32_t(media::StreamMessage::Kind::kAudio)) >= stream_.bufferTime_;
        return audioSpan && buffer.bufferLength(false) > stream_.bufferTime_ && !buffer.buffering();
    }
    void queueMedia(StreamMessage* message) override { stream_.receive(message); }
    void queueData(StreamMessage* message) override { stream_.buffer_.appendData(message); }
    bool preloadData(StreamMessage* message) override
    {
        // The empty data message that marks the media after the data ends the preload.
        const bool ends = message->type == rtmp::kAmf0Data && message->payloadSize() == 0;
        const bool kept = keepsSource([&] {
            if (ends)
                stream_.endPreload();
            else
                stream_.dispatchDataMessage(*message);
            message->release();
        });
        return kept && !ends;
    }
    bool endInput() override
    {
        stream_.buffer_.markInputEnded();
        return stream_.buffer_.bufferLength(true) == 0;
    }
    void startPlayingOut() override { stream_.buffer_.checkFull(); }

private:
    // False when the stream let go of the source while its script ran: a new source may stand at
    // the old one's address, so the count of sources let go tells, not the address. Letting go of
    // the source lets go of this engine too: only the stream is read after the work.
    template <typename Work>
    bool keepsSource(Work work)
    {
        NetStreamCore& stream = stream_;
        const uint32_t released = stream.sourcesReleased_;
        work();
        return released == stream.sourcesReleased_;
    }

    NetStreamCore& stream_;
};

NetStreamCore::NetStreamCore(StreamConnection& connection, StreamListener& listener)
    : connection_(&connection), listener_(listener), buffer_([this] { return connection_ ? connection_->now() : lastNow_.load(); }, state_),
      held_([this] { return connection_ ? connection_->now() : lastNow_.load(); }, [this] { return state_.pauseHold && !state_.serverPlayStarted; }),
      outgoing_([this] { return connection_ ? connection_->now() : lastNow_.load(); }, [this] { wake(); })
{
    toplevel_ = connection.toplevel();
    for (auto& channel : channels_)
        channel = std::make_unique<Channel>();
    flags_[size_t(Flag::kAudioReliable)] = true;
    flags_[size_t(Flag::kVideoReliable)] = true;
    flags_[size_t(Flag::kDataReliable)] = true;
    flags_[size_t(Flag::kHardwareDecoder)] = true;
    pipelineEvents_ = std::make_unique<PipelineEvents>();
    presentation_ = std::make_unique<Presentation>(*this);
    presenter_ = std::make_unique<VideoPresenter>(*presentation_);
    videoSink_ = std::make_unique<StreamVideoSink>();
    feeder_ = std::make_unique<StreamDataFeeder>(buffer_, state_);
    appended_ = std::make_unique<AppendedBytesReader>(static_cast<AppendedBytesSink&>(*this));
    const std::string uri = connection.connectionUri();
    if (strcasecmp(uri.c_str(), "null") != 0)
        connectionUri_ = uri;
    bindChannels();
}

NetStreamCore::~NetStreamCore()
{
    reportActive(false);
    releaseNativePlayback(true);
    retiredNative_.clear();
    attachTexture(nullptr, nullptr);
    attachStageVideo(nullptr, nullptr);
    if (auto* camera = reinterpret_cast<legacy::LegacyCamera*>(cameraLink_))
        camera->dropStreamConsumer(this);
    releaseSource();
    if (attached_) {
        close(true);
        unbindChannels();
    }
    if (connection_)
        connection_->removeStream(*this);
    connection_ = nullptr;
    attached_ = false;
    resetPipeline();
    releasePipeline();
    {
        std::lock_guard<std::mutex> guard(incomingLock_);
        for (StreamMessage* message : commands_)
            message->release();
        commands_.clear();
    }
    waitingSound_.clear();
}

vm::Atom NetStreamCore::number(double value) const
{
    return toplevel_->core()->doubleToAtom(value);
}

uint32_t NetStreamCore::now() const
{
    if (attached_)
        lastNow_ = connection_->now();
    return lastNow_;
}

void NetStreamCore::wake()
{
    if (attached_)
        connection_->wakeTransport();
}

// --- channels ---

void NetStreamCore::bindChannels()
{
    rtmp::ChunkWriter* writer = attached_ ? connection_->writer() : nullptr;
    if (!writer)
        return;
    for (size_t i = 0; i < 3; ++i) {
        Channel& channel = *channels_[i];
        if (channel.bound)
            continue;
        channel.writer = writer;
        channel.queue.setLimit(kChannelMaximumLengths[i], kChannelDropCounts[i]);
        channel.bound = writer->addChannel(&channel.queue, kChannelWeights[i], uint32_t(i));
    }
    if (!outgoingBound_[0]) {
        outgoingBound_[0] = writer->addChannel(&outgoing_, kChannelWeights[kAudio], kAudio);
        outgoingBound_[1] = writer->addChannel(&outgoing_, kChannelWeights[kVideo], kVideo);
        outgoingWriter_ = writer;
    }
}

void NetStreamCore::unbindChannels()
{
    for (auto& orphan : orphans_)
        orphan.second->release();
    orphans_.clear();
    for (auto& channel : channels_) {
        if (channel->bound)
            channel->writer->closeChannel(channel->bound);
        channel->bound = nullptr;
        channel->writer = nullptr;
        channel->queue.clear();
    }
    for (rtmp::ChunkStream*& bound : outgoingBound_) {
        if (bound)
            outgoingWriter_->closeChannel(bound);
        bound = nullptr;
    }
    outgoingWriter_ = nullptr;
}

void NetStreamCore::moveTo(StreamConnection& next)
{
    unbindChannels();
    connection_->removeStream(*this);
    // The old id is the old server's: until the new one names the stream, what it sends waits.
    streamId_ = 0;
    outgoing_.setStreamId(0);
    connection_ = &next;
    next.linkStream(*this);
    const std::string uri = next.connectionUri();
    connectionUri_ = strcasecmp(uri.c_str(), "null") != 0 ? uri : std::string();
    bindChannels();
    // The new server does not know the stream stands paused.
    if (state_.paused && !state_.pausingIntoBuffer)
        sendPause(true);
}

void NetStreamCore::detach()
{
    reportActive(false);
    releasePipeline();
    unbindChannels();
    attached_ = false;
    direction_ = kIdle;
    sendsSound_ = false;
}

void NetStreamCore::sendOnChannel(int32_t kind, StreamMessage* message)
{
    if (!message)
        return;
    Channel& channel = *channels_[size_t(kind)];
    if (!attached_ || !channel.bound) {
        message->release();
        return;
    }
    // Sent before the server named the stream: it leaves once the id is known.
    if (streamId_ == 0) {
        orphans_.emplace_back(kind, message);
        return;
    }
    message->setStreamId(streamId_);
    channel.queue.pushOutgoing(message);
    wake();
}

void NetStreamCore::attachCamera(legacy::LegacyCamera* camera)
{
    legacy::LegacyCamera::attachStream(this, cameraLink_, camera);
}

bool NetStreamCore::sendsVideo()
{
    return direction_ == kPublishing && attached_ && channels_[kVideo]->bound;
}

void NetStreamCore::sendVideo(StreamMessage* message, int32_t codecId)
{
    if (!message)
        return;
    const uint32_t time = std::max(uint32_t(std::max(streamClock(), 0)), lastVideoTime_);
    lastVideoTime_ = time;
    message->setTimestamp(time);
    // A queue that waits for a key frame drops what comes before it, and the codec byte with it.
    const bool keyFrame = message->payloadSize() > 0 && message->payload()[0] >> 4 == 1;
    sendToPeers(message, kVideo, true);
    if (!videoStarted_ && keyFrame) {
        // Receivers learn the codec from one byte that follows the first key frame.
        const auto codec = uint8_t(codecId);
        sendToPeers(rtmp::StreamMessageQueue::makeMessage(rtmp::kVideoMessage, &codec, 1, time), kVideo, true);
        videoStarted_ = true;
    }
}

bool NetStreamCore::sendAudio(StreamMessage* message)
{
    if (!message || !sendsSound_)
        return false;
    waitingSound_.push(message);
    return true;
}

void NetStreamCore::sendWaitingSound()
{
    const CapturedSound::Packets sound = waitingSound_.take();
    sendsSound_ = direction_ == kPublishing && attached_ && channels_[kAudio]->bound;
    if (sound.empty())
        return;
    const uint64_t sent = platform::host::Clock::current().monotonicNanoseconds();
    const int64_t clock = std::max(streamClock(), 0);
    for (const auto& [message, captured] : sound) {
        if (!sendsSound_) {
            message->release();
            continue;
        }
        // As the camera's pictures: on the stream's clock, never going back.
        const int64_t age = int64_t((sent - std::min(captured, sent)) / 1000000);
        const uint32_t time = std::max(uint32_t(std::max<int64_t>(clock - age, 0)), lastAudioTime_);
        lastAudioTime_ = time;
        message->type = StreamMessage::kAudio;
        message->setTimestamp(time);
        sendToPeers(message, kAudio, true);
    }
    state_.playhead = now() / 1000.0 - timeBase_;
}

void NetStreamCore::sendToPeers(StreamMessage* message, int32_t kind, bool viaQueue)
{
    if (!message)
        return;
    if (attached_ && streamId_ != 0)
        message->setStreamId(streamId_);
    if (viaQueue && kind != kData && attached_ && outgoing_.offer(message))
        return;
    sendOnChannel(kind, message);
}

void NetStreamCore::skipFrame()
{
    if (direction_ == kPublishing)
        ++skippedVideoFrames_;
}

void NetStreamCore::adoptOrphans()
{
    std::vector<std::pair<int32_t, StreamMessage*>> orphans;
    orphans.swap(orphans_);
    // The pictures and sound take the path they would have taken with the id: a queue that is
    // set up must see the key frame that opens its pictures.
    for (auto [kind, message] : orphans)
        sendToPeers(message, kind, true);
}

void NetStreamCore::sendCommand(const std::vector<uint8_t>& values)
{
    if (!attached_)
        return;
    StreamMessage* message;
    if (connection_->objectEncoding() < 3) {
        message = rtmp::StreamMessageQueue::makeMessage(rtmp::kAmf0Command, values.data(), values.size(), now());
    } else {
        std::vector<uint8_t> payload {0};
        payload.insert(payload.end(), values.begin(), values.end());
        message = rtmp::StreamMessageQueue::makeMessage(rtmp::kAmf3Command, payload.data(), payload.size(), now());
    }
    sendOnChannel(kData, message);
}

void NetStreamCore::transmit(bool on)
{
    if (!attached_ || connection_->serverless() || notTransmitting_ == !on)
        return;
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::recursive_mutex> guard(buffer_.lock());
        notTransmitting_ = !on;
        state_.pauseHold = true;
        RtmpCommandCodec::writeString(bytes, on ? "startTransmit" : "stopTransmit");
        RtmpCommandCodec::writeNumber(bytes, 0);
        RtmpCommandCodec::writeNull(bytes);
        RtmpCommandCodec::writeBoolean(bytes, state_.paused);
        RtmpCommandCodec::writeNumber(bytes, buffer_.lastReceiveTime());
    }
    sendCommand(bytes);
}

void NetStreamCore::sendBufferLength()
{
    rtmp::ChunkWriter* writer = attached_ ? connection_->writer() : nullptr;
    if (!writer || streamId_ == 0)
        return;
    uint8_t event[10];
    rtmp::writeU16(event, kSetBufferLength);
    rtmp::writeU32(event + 2, streamId_);
    rtmp::writeU32(event + 6, bufferTime_);
    writer->queueUserControl(event, sizeof event);
    wake();
    ++bufferLengthEventsSent_;
}

// --- clocks ---

int32_t NetStreamCore::streamClock()
{
    const int32_t t = int32_t(now());
    if (clock_.base == -1) {
        // A clock of its own starts at 0 and runs on from where it stood.
        if (clock_.first == -1)
            clock_.first = 0;
        if (clock_.start == -1)
            clock_.start = t;
        return clock_.first + t - clock_.start;
    }
    return clock_.base + t - clock_.baseTick;
}

void NetStreamCore::setClockBase(int32_t base)
{
    if (base == -1) {
        clock_.first = streamClock();
        clock_.start = -1;
    } else {
        clock_.baseTick = int32_t(now());
    }
    clock_.base = base;
}

int32_t NetStreamCore::playheadMs()
{
    const int32_t x = int32_t(state_.playhead * 1000);
    if (state_.paused || state_.syncPending)
        return x;
    if (buffered())
        return buffer_.currentTime(audioChannel_.get());
    return std::max(x, state_.lastFed());
}

uint32_t NetStreamCore::bufferLength() const
{
    if (direction_ == kPublishing)
        return outgoing_.span();
    if (direction_ == kPlaying)
        return buffer_.bufferTime() != 0 ? buffer_.bufferLength(true) : held_.span();
    return 0;
}

uint32_t NetStreamCore::bufferedDuration() const
{
    if (!buffered())
        return uint32_t(std::max(held_.kindSpan(kAudio), held_.kindSpan(kVideo)));
    return uint32_t(std::max(buffer_.kindLength(kAudio), buffer_.kindLength(kVideo)));
}

uint32_t NetStreamCore::pipelineBufferFor(uint32_t bufferTime)
{
    if (bufferTime == 0)
        return 0;
    // Under 350 ms the pipeline keeps its longest buffer rather than none.
    const int64_t ahead = int64_t(bufferTime) - 350;
    const uint32_t length = ahead >= 0 && ahead < 2000 ? uint32_t(ahead) : 2000;
    return std::max<uint32_t>(length, 100);
}

// --- buffer time ---

void NetStreamCore::applyBufferTime(uint32_t ms, bool force)
{
    buffer_.setBufferTime(ms);
    outgoing_.setBufferTime(ms);
    if (ms == 0 || force) {
        buffer_.reset(true, false);
        outgoing_.flush();
    }
    if (direction_ == kPlaying)
        buffered_ = ms != 0;
}

void NetStreamCore::setBufferTime(uint32_t ms)
{
    if (bufferTime_ > 0 && ms == 0 && state_.paused && state_.pausingIntoBuffer && buffered() && !state_.progressive) {
        // The server stops sending before the buffer it fills goes; a recorded stream that is to
        // resume where it stands keeps a short one.
        if (resumePositionPending_ && buffer_.recorded())
            ms = 100;
        sendPause();
    }
    if (ms == bufferTime_)
        return;
    const bool wasBuffered = buffered();
    {
        std::lock_guard<std::recursive_mutex> heldLock(held_.lock());
        std::lock_guard<std::recursive_mutex> bufferLock(buffer_.lock());
        const uint32_t old = bufferTime_;
        if (old > 0 && ms == 0 && !state_.progressive && buffered()) {
            for (int32_t kind : {kData, kVideo, kAudio}) {
                while (StreamMessage* message = buffer_.popHead(kind))
                    held_.enqueue(message);
            }
            buffered_ = false;
            state_.syncPending = true;
        } else if (old == 0 && ms > 0) {
            buffer_.setBufferTime(ms);
            buffer_.setWaitForKeyframe(false);
            // Held audio goes too: no sound channel of its own plays it once the stream buffers.
            soundChannel_.reset();
            for (int32_t kind : {kData, kVideo, kAudio}) {
                while (StreamMessage* message = held_.takeDue(kind, 0xffffffff))
                    buffer_.enqueue(message, true);
            }
            if (!state_.syncPending)
                state_.syncTarget = int32_t(state_.playhead * 1000);
            buffered_ = direction_ == kPlaying;
            state_.syncPending = true;
        }
        bufferTime_ = ms;
        buffer_.setBufferTime(ms);
        outgoing_.setBufferTime(ms);
    }
    sendBufferLength();
    // A lowered buffer time that the queued media already reaches ends the wait.
    buffer_.checkFull();
    pipelineBufferLength_ = pipelineBufferFor(ms);
    // The feeder reads the stream buffer only: a change of mode starts decoding again.
    if (wasBuffered != buffered() && direction_ == kPlaying && playing_ && connection_ && connection_->decodesMedia()) {
        releasePipeline();
        playing_ = false;
        startRequested_ = true;
    }
    if (pipeline_)
        pipeline_->setBufferLength(int32_t(pipelineBufferLength_));
}

// --- commands ---

vm::Atom NetStreamCore::command(int32_t method, const vm::Atom* arguments, int32_t count)
{
    const auto seconds = [&](int32_t index) { return count > index ? toplevel_->core()->atomToNumber(arguments[index]) : 0.0; };
    switch (method) {
    case kClose:
        if (statusDispatching_)
            closeDeferred_ = true;
        else
            close(false);
        return vm::kUndefinedAtom;
    case kAttachAudio:
    case kAttachVideo:
        // The devices' packets come stamped on this clock: it runs on from where it stands.
        setClockBase(-1);
        return vm::kUndefinedAtom;
    case kSend:
        send(arguments, count);
        return vm::kUndefinedAtom;
    case kSetBufferTime: {
        uint32_t ms = millisecondsOf(seconds(0));
        // A file buffers at least what the stream has learnt it needs.
        if (attached_ && connection_->serverless())
            ms = std::max(ms, recordedMinimumBuffer_);
        setBufferTime(ms);
        return vm::kUndefinedAtom;
    }
    case kGetCheckPolicyFile:
        return flags_[size_t(Flag::kCheckPolicyFile)] ? vm::kTrueAtom : vm::kFalseAtom;
    case kSetCheckPolicyFile:
        flags_[size_t(Flag::kCheckPolicyFile)] = count > 0 && toplevel_->core()->atomToBoolean(arguments[0]);
        return vm::kUndefinedAtom;
    case kOnResult:
        if (count > 0 && isNumber(arguments[0])) {
            streamId_ = uint32_t(toplevel_->core()->atomToNumber(arguments[0]));
            outgoing_.setStreamId(streamId_);
            if (attached_)
                connection_->streamIdChanged();
            adoptOrphans();
            if (bufferTime_ != 0)
                sendBufferLength();
        }
        return vm::kUndefinedAtom;
    case kCall:
        return streamCommand(arguments, count);
    case kGetTime:
        return number(native_ ? native_->playedSeconds() : state_.playhead.load());
    case kGetCurrentFps:
        return number(currentFps_);
    case kGetBytesTotal:
        if (source_)
            return number(double(std::max<int64_t>(source_->totalLength(), 0)));
        return number(native_ ? double(native_->bytesTotal()) : 0);
    case kGetBytesLoaded:
        return number(source_ ? double(std::max<int64_t>(source_->receivedLength(), 0)) : 0);
    case kGetTotalFrames:
        return number(decodedFrames_);
    case kGetBufferTime:
        return number(bufferTime_ / 1000.0);
    case kGetBufferLength:
        return number(bufferLength() / 1000.0);
    case kGetLiveDelay:
        return number(held_.span() / 1000.0);
    case kGetVideoCodecId:
        return number(videoCodec_);
    case kGetAudioCodecId:
        return number(audioFormat_ == PlaybackState::kNoCodec ? audioFormat_ : audioFormat_ >> 4);
    case kGetFarId:
    case kGetNearNonce:
    case kGetFarNonce:
        return toplevel_->core()->emptyString()->toAtom();
    case kGetInfo:
        return infoObject();
    case kGetMaxPauseBufferTime:
        return number(maxPauseBufferTime_ / 1000.0);
    case kSetMaxPauseBufferTime:
        maxPauseBufferTime_ = millisecondsOf(seconds(0));
        return vm::kUndefinedAtom;
    case kGetBufferTimeMax:
        return number(state_.bufferTimeMax / 1000.0);
    case kSetBufferTimeMax:
        // Only a live server stream or appended bytes catch up, never a file.
        if (buffer_.bufferTime() != 0 && (state_.appendedBytes || !state_.progressive))
            state_.bufferTimeMax = millisecondsOf(seconds(0));
        return vm::kUndefinedAtom;
    case kGetBackBufferTime:
        return number(backBufferTime_ / 1000.0);
    case kSetBackBufferTime:
        backBufferTime_ = int32_t(millisecondsOf(seconds(0)));
        buffer_.setBackBufferTime(backBufferTime_);
        return vm::kUndefinedAtom;
    case kGetBackBufferLength:
        return number(buffer_.backBufferLength() / 1000.0);
    case kStep:
        if (count > 3)
            stepFrames(std::vector<vm::Atom>(arguments, arguments + count));
        return vm::kUndefinedAtom;
    case kGetInBufferSeek:
        return inBufferSeek_ ? vm::kTrueAtom : vm::kFalseAtom;
    case kSetInBufferSeek:
        inBufferSeek_ = count > 0 && toplevel_->core()->atomToBoolean(arguments[0]);
        return vm::kUndefinedAtom;
    default:
        return vm::kUndefinedAtom;
    }
}

vm::Atom NetStreamCore::streamCommand(const vm::Atom* arguments, int32_t count)
{
    if (count < 2 || !attached_)
        return vm::kUndefinedAtom;
    std::vector<vm::Atom> values(arguments, arguments + count);
    if (isString(values[1])) {
        const std::string name = textOf(values[1]);
        if ((name == "play2" || name == "loadMetadata") && play2(values))
            return vm::kUndefinedAtom;
        if (name == "play" && play(values))
            return vm::kUndefinedAtom;
        if (name == "publish" && publish(values))
            return vm::kUndefinedAtom;
        if ((name == "seek" || name == "pause") && connection_->serverless()) {
            if (name == "seek")
                seekLocal(values);
            else
                pauseLocal(values);
            return vm::kUndefinedAtom;
        }
        if ((name == "seek" || name == "pause") && seekOrPause(name, values))
            return vm::kUndefinedAtom;
    }
    if (isString(values[1]))
        sendCall(textOf(values[1]), values, 3);
    return vm::kUndefinedAtom;
}

void NetStreamCore::sendCall(const std::string& name, const std::vector<vm::Atom>& values, size_t first)
{
    std::vector<uint8_t> bytes;
    RtmpCommandCodec::writeString(bytes, name);
    RtmpCommandCodec::writeNumber(bytes, values.size() > 2 && isObject(values[2]) ? connection_->registerCall(values[2]) : 0);
    RtmpCommandCodec::writeNull(bytes);
    for (size_t i = first; i < values.size(); ++i)
        RtmpCommandCodec::encode(toplevel_, connection_->objectEncoding(), values[i], bytes);
    sendCommand(bytes);
}

void NetStreamCore::sendPauseCommand(const char* name, int32_t transaction, bool paused, int32_t time)
{
    std::vector<uint8_t> bytes;
    RtmpCommandCodec::writeString(bytes, name);
    RtmpCommandCodec::writeNumber(bytes, transaction);
    RtmpCommandCodec::writeNull(bytes);
    RtmpCommandCodec::writeBoolean(bytes, paused);
    RtmpCommandCodec::writeNumber(bytes, time);
    sendCommand(bytes);
}

void NetStreamCore::sendPauseRaw(const std::vector<vm::Atom>& values, bool paused, int32_t at)
{
    const int32_t transaction = values.size() > 2 && isObject(values[2]) ? connection_->registerCall(values[2]) : 0;
    // Whole seconds only.
    sendPauseCommand("pauseRaw", transaction, paused, at / 1000 * 1000);
}

void NetStreamCore::sendPause(bool force)
{
    if (!force && (buffer_.bufferTime() == 0 || !state_.pausingIntoBuffer || !buffer_.recorded()))
        return;
    sendPauseCommand("pause", 0, true, buffer_.lastReceiveTime());
    state_.pauseHold = true;
    buffer_.suppressPauseNotice();
    state_.pausingIntoBuffer = false;
}

void NetStreamCore::pauseTick()
{
    const uint32_t b = buffer_.bufferTime();
    if (b == 0 || direction_ != kPlaying || !state_.paused || !state_.pausingIntoBuffer)
        return;
    const uint32_t limit = std::min(std::max(2 * b, kPauseTickBound), maxPauseBufferTime_);
    if (buffer_.bufferLength(true) >= limit)
        sendPause();
}

void NetStreamCore::startFromIdle()
{
    resumePositionPending_ = false;
    state_.serverPlayStarted = true;
    startRequested_ = true;
    hardwareChoiceOpen_ = false;
    direction_ = kPlaying;
    buffered_ = bufferTime_ != 0;
    state_.syncPending = true;
    clearSeekState();
}

void NetStreamCore::holdStill(bool paused, int32_t at)
{
    if (paused)
        closeAudioChannel();
    else
        feeder_->wake();
    // The clock stands at the pause and starts from there again.
    if (!state_.syncPending) {
        state_.playhead = at / 1000.0;
        state_.syncTarget = at;
    }
    state_.syncPending = true;
}

// A server stream's pause. A live stream is sent again from the pause by its server, so what is
// buffered goes. A recorded one is paused into its buffer: the server is asked to pause "raw"
// and may go on sending, what comes is kept up to the bounds (pauseTick), and the resume plays
// on from what is held; past the bounds the server pauses for real.
bool NetStreamCore::pauseServerStream(std::vector<vm::Atom>& values)
{
    const bool old = state_.paused;
    const int32_t at = playheadMs();
    const bool paused = values.size() > 3 && isBoolean(values[3]) ? values[3] == vm::kTrueAtom : !old;
    const bool changed = paused != old;
    state_.paused = paused;
    if (direction_ == kIdle) {
        if (!paused)
            startFromIdle();
        return false;
    }
    if (direction_ == kPublishing)
        return false;
    if (!buffered() || !buffer_.recorded() || state_.progressive) {
        if (changed && paused) {
            bufferResetByPause_ = true;
            restartDecoding();
            soundChannel_.reset();
            buffer_.reset(true, false);
            held_.clear();
            state_.syncPending = true;
            state_.syncTarget = -1;
        } else if (changed && std::exchange(bufferResetByPause_, false)) {
            clearSeekState();
            state_.syncPending = true;
        }
        return false;
    }
    const bool resumeWasPending = resumePositionPending_;
    const bool unpauseOfRunning = !changed && !paused;
    if (unpauseOfRunning) {
        resumePositionPending_ = true;
        state_.pauseHold = true;
    }
    if (changed && paused)
        buffer_.reset(true, true);
    if (paused) {
        if (!old)
            resumePositionPending_ = true;
        buffer_.setPauseNotify();
        if (buffer_.bufferLength(true) > std::max(kPauseSendBound, 2 * buffer_.bufferTime())) {
            // Too much held to go on holding: it goes, and the server sends again from where the
            // stream stands (not from the newest received, which would skip what was dropped).
            bufferResetByPause_ = true;
            buffer_.reset(true, false);
            buffer_.setLastReceiveTime(at);
            sendCall("pause", values, 3);
            buffer_.suppressPauseNotice();
            state_.pausingIntoBuffer = false;
        } else {
            sendPauseRaw(values, true, at);
            // A server that pauses on "pauseRaw" tells its own pause; the buffer tells it already.
            buffer_.suppressPauseNotice();
            if (!old)
                state_.pausingIntoBuffer = true;
        }
    } else {
        bool keptPosition = true;
        if (state_.pausingIntoBuffer) {
            if (resumePositionPending_) {
                buffer_.reset(false, true);
                state_.pauseHold = false;
            } else {
                buffer_.reset(false, false);
                bufferResetByPause_ = true;
                keptPosition = false;
            }
            buffer_.setUnpauseNotify(true);
            sendPauseRaw(values, false, at);
        } else {
            keptPosition = !bufferResetByPause_;
            buffer_.setUnpauseNotify(resumeWasPending && !unpauseOfRunning);
            sendPauseCommand("pause", 0, false, buffer_.lastReceiveTime());
            state_.pauseHold = true;
            buffer_.setServerPauseSent(true);
        }
        state_.pausingIntoBuffer = false;
        // A server may start again before what it sent already (one that ignores the position
        // sends from the start): nothing is taken twice.
        if (keptPosition)
            buffer_.setResumeFloor(buffer_.lastReceiveTime());
    }
    if (!changed)
        return true;
    if (paused) {
        holdStill(true, at);
        return true;
    }
    if (std::exchange(bufferResetByPause_, false)) {
        state_.syncPending = true;
        state_.syncTarget = -1;
        clearSeekState();
    } else {
        state_.playCompleteSeen = false;
        playCompleteHandled_ = false;
        state_.serverStreamStopped = false;
        holdStill(false, at);
    }
    return true;
}

// The server seeks or pauses: what is buffered is stale, the server starts the stream again;
// true when the stream served a seek from its own buffer instead.
bool NetStreamCore::seekOrPause(const std::string& name, std::vector<vm::Atom>& values)
{
    if (name == "pause")
        return pauseServerStream(values);
    if (direction_ == kPublishing)
        return false;
    const bool numeric = values.size() > 3 && isNumber(values[3]);
    const double offset = numeric ? std::trunc(toplevel_->core()->atomToNumber(values[3])) : 0;
    if (direction_ == kPlaying && !buffered()) {
        if (!numeric)
            return false;
        seekStartNotify(offset);
        state_.syncPending = true;
        state_.syncTarget = -1;
        clearSeekState();
        state_.serverPlayStarted = false;
        state_.pauseHold = true;
        held_.clear();
        soundChannel_.reset();
        return false;
    }
    if (direction_ == kPlaying) {
        if (numeric)
            seekStartNotify(offset);
        if (numeric && seekInOwnBuffer(int32_t(offset), values))
            return true;
        seekTarget_ = -1;
        stepping_ = false;
        restartDecoding();
        state_.syncPending = true;
        clearSeekState();
        resumePositionPending_ = false;
        // The server seeks: it stops sending to a stream paused into its buffer first.
        if (state_.paused)
            sendPause();
        buffer_.reset(true, false);
        if (numeric)
            buffer_.setLastReceiveTime(int32_t(offset));
        return false;
    }
    startFromIdle();
    return false;
}

bool NetStreamCore::inBufferSeekAllowed() const
{
    return buffered() && !state_.progressive && attached_ && (connection_->serverCapabilities() & kInBufferSeekCapability) && inBufferSeek_;
}

bool NetStreamCore::seekInOwnBuffer(int32_t offset, const std::vector<vm::Atom>& values)
{
    const int32_t playhead = int32_t(state_.playhead * 1000);
    const int64_t backHead = buffer_.backBufferHeadTime();
    const bool held = (offset > playhead && uint32_t(offset) < buffer_.lastTimestamp()) || (offset < playhead && backHead >= 0 && offset >= backHead) ||
                      offset == playhead;
    if (!held)
        return false;
    seekTarget_ = offset;
    if (!inBufferSeek(offset, values, offset >= playhead, false)) {
        seekTarget_ = -1;
        return false;
    }
    restartDecoding();
    state_.syncPending = true;
    clearSeekState();
    state_.syncTarget = offset;
    return true;
}

bool NetStreamCore::inBufferSeek(int32_t ms, const std::vector<vm::Atom>& values, bool forward, bool step)
{
    if (!inBufferSeekAllowed())
        return false;
    // The feeder stops before the queues move: what it took from them meanwhile would go to the
    // pipeline about to be released, and the restarted one would start past the seek.
    const bool feeding = feeder_->running();
    feeder_->stop();
    if (!buffer_.seekInBuffer(ms)) {
        if (feeding)
            feeder_->start();
        return false;
    }
    state_.syncPending = true;
    buffer_.reset(false, true);
    if (!step)
        buffer_.setSeekNotify(ms);
    buffer_.checkFull();
    // The server learns where the client stands now.
    std::vector<uint8_t> bytes;
    RtmpCommandCodec::writeString(bytes, "seekRaw");
    RtmpCommandCodec::writeNumber(bytes, values.size() > 2 && isObject(values[2]) ? connection_->registerCall(values[2]) : 0);
    RtmpCommandCodec::writeNull(bytes);
    for (size_t i = 3; i < values.size(); ++i)
        RtmpCommandCodec::encode(toplevel_, connection_->objectEncoding(), values[i], bytes);
    sendCommand(bytes);
    // Far ahead of what plays the server may rest; short of the buffer time it sends again.
    const uint32_t length = buffer_.bufferLength(true);
    if (forward && length < bufferTime_ && state_.progressive)
        transmit(true);
    else if (!state_.paused && length > std::max<uint32_t>(90000, 3 * buffer_.bufferTime()))
        transmit(false);
    return true;
}

void NetStreamCore::stepFrames(std::vector<vm::Atom> values)
{
    const int32_t frames = int32_t(toplevel_->core()->atomToNumber(values[3]));
    if (source_ || !attached_ || !(connection_->serverCapabilities() & kInBufferSeekCapability) || bufferTime_ == 0 || seekTarget_ >= 0)
        return;
    const uint32_t held = buffer_.backBufferCount();
    if (!((frames < 0 && int64_t(held) >= -int64_t(frames)) || frames > 0))
        return;
    const int32_t presented = lastPresentedTime();
    const int32_t reference = presented >= 0 ? presented : int32_t(state_.playhead * 1000);
    const int32_t target = buffer_.stepTarget(frames, reference, videoCodec_ != kNoMedia);
    if (target == -1)
        return;
    seekTarget_ = target;
    // The server hears the time the step lands on.
    values[3] = number(target);
    if (!inBufferSeek(target, values, frames > 0, true)) {
        seekTarget_ = -1;
        return;
    }
    restartDecoding();
    state_.syncPending = true;
    clearSeekState();
    state_.syncTarget = target;
    stepping_ = true;
    buffer_.setStepNotify();
}

void NetStreamCore::noteSeekReached(int32_t time)
{
    if (seekTarget_ < 0 || time < seekTarget_)
        return;
    seekComplete_ = {true, stepping_, seekTarget_};
    seekTarget_ = -1;
}

void NetStreamCore::seekLocal(const std::vector<vm::Atom>& values)
{
    if (direction_ != kPlaying || values.size() < 4 || !isNumber(values[3]))
        return;
    const double target = std::round(toplevel_->core()->atomToNumber(values[3]));
    if (native_) {
        if (target >= 0)
            native_->seek(int32_t(std::min(target, double(INT32_MAX))));
        return;
    }
    // Decoding starts again with what comes from the new place.
    const auto dropQueued = [this] {
        restartDecoding();
        clearSeekState();
        state_.syncPending = true;
        buffer_.reset(false, false);
        held_.clear();
    };
    if (source_) {
        if (target < 0 || localSeeks_ >= kLocalSeeksPerService) {
            postStatus("NetStream.Seek.Failed", "status");
            return;
        }
        ++localSeeks_;
        dropQueued();
        // The source starts again at the keyframe, dropping what it read from the old place.
        source_->seek(int32_t(target));
    } else if (state_.appendedBytes) {
        if (target >= 0)
            dropQueued();
        // Script appends the bytes from the new place after a reset.
        appended_->stopUntilReset();
        appendedSeekPoint_ = target / 1000;
    }
    if (target >= 0)
        seekStartNotify(target);
}

void NetStreamCore::pauseLocal(const std::vector<vm::Atom>& values)
{
    if (direction_ != kPlaying)
        return;
    const bool unchanged = values.size() > 3 && isBoolean(values[3]) && (values[3] == vm::kTrueAtom) == state_.paused;
    if (native_) {
        // The platform's player keeps its own clock and tells no pause.
        if (!unchanged)
            state_.paused = !state_.paused;
        native_->pause(state_.paused);
        return;
    }
    if (!unchanged) {
        const int32_t at = playheadMs();
        state_.paused = !state_.paused;
        holdStill(state_.paused, at);
    }
    const int32_t version = connection_->contentVersion();
    if (version >= kFirstLocalPauseNoticeVersion || state_.appendedBytes)
        postStatus(state_.paused ? "NetStream.Pause.Notify" : "NetStream.Unpause.Notify", "status", state_.paused ? "Pausing" : "Unpausing");
}

void NetStreamCore::seekStartNotify(double ms)
{
    const int32_t version = connection_ ? connection_->contentVersion() : 0;
    if (version != 0 && version < 12)
        return;
    char description[48];
    std::snprintf(description, sizeof description, "Start Seeking %.0f", ms);
    postStatus("NetStream.SeekStart.Notify", "status", description);
}

void NetStreamCore::clearSeekState()
{
    state_.playCompleteSeen = false;
    playCompleteHandled_ = false;
    state_.serverStreamStopped = false;
    state_.lastFedAudio = 0;
    state_.lastFedVideo = 0;
    state_.syncTarget = -1;
}

bool NetStreamCore::playProgressive(std::vector<vm::Atom>& values)
{
    const vm::Atom name = values.size() > 3 ? values[3] : vm::kUndefinedAtom;
    const bool appending = vm::atomIsNull(name) && connection_->contentVersion() >= kFirstAppendedBytesVersion;
    // Nothing else names what to play; there is no server to send the command to.
    if (!isString(name) && !appending)
        return true;
    releaseSource();
    releaseNativePlayback(false);
    hardwareChoiceOpen_ = false;
    resetPipeline();
    startRequested_ = true;
    state_.appendedBytes = appending;
    if (appending)
        appended_->restart();
    bufferTime_ = std::max(bufferTime_, recordedMinimumBuffer_);
    direction_ = kPlaying;
    applyBufferTime(bufferTime_, true);
    buffer_.reset(false, false);
    buffer_.setRecorded(true);
    state_.progressive = true;
    held_.clear();
    state_.paused = false;
    playIssued_ = true;
    if (appending || playNatively(textOf(name)))
        return true;
    sourceEngine_ = std::make_unique<SourceEngine>(*this);
    // The download is cached in the container's tmp folder (in memory only where no file opens there).
    source_ = std::make_unique<ProgressiveStreamSource>(*sourceEngine_, connection_->contentVersion(),
                                                        platform::ns::FileManager::temporaryDirectory());
    source_->open();
    resourceName_ = textOf(name);
    // A refused download is found missing at the next service, not inside script's call.
    downloadRefused_ = !listener_.startDownload(resourceName_, *this);
    return true;
}

bool NetStreamCore::playsNatively(const std::string& url)
{
    const std::string path = url.substr(0, url.find('?'));
    const auto endsWith = [&](const char* ending) {
        const size_t length = std::strlen(ending);
        return path.size() >= length && strcasecmp(path.c_str() + path.size() - length, ending) == 0;
    };
    if (path.size() >= 6 && endsWith(".m3u8"))
        return true;
    if (path.size() < 5)
        return false;
    for (const char* ending : {".mov", ".m4v", ".mp4", ".f4v", ".3gp", ".3g2", ".m4a"})
        if (endsWith(ending))
            return true;
    return false;
}

bool NetStreamCore::playNatively(const std::string& name)
{
    // A video texture takes the stream before a stage video does.
    NativePlaybackTarget* target = texture_ ? static_cast<NativePlaybackTarget*>(texture_) : stageVideo_;
    if (!target || !playsNatively(name))
        return false;
    std::unique_ptr<NativePlayback> player = target->createNativePlayback(*this);
    if (!player)
        return false;
    resourceName_ = name;
    // A refused URL plays nothing and raises nothing.
    const std::string url = listener_.resolvePlayUrl(name);
    if (url.empty())
        return true;
    native_ = std::move(player);
    nativeTarget_ = target;
    native_->play(url);
    return true;
}

void NetStreamCore::releaseNativePlayback(bool muted)
{
    if (!native_)
        return;
    std::unique_ptr<NativePlayback> player = std::move(native_);
    nativeTarget_ = nullptr;
    nativeWidth_ = nativeHeight_ = 0;
    // Muted, the player is not stopped: what stopping reaches (its target, the player's view)
    // may be going with the stream.
    if (!muted) {
        ++nativeReports_;
        player->stop();
        --nativeReports_;
    }
    // A player whose own report led here is still on the stack.
    if (nativeReports_ > 0)
        retiredNative_.push_back(std::move(player));
}

void NetStreamCore::nativeStatus(const char* code, const char* level)
{
    ++nativeReports_;
    postStatus(code, level);
    --nativeReports_;
}

vm::Atom NetStreamCore::playCompleteInfo() const
{
    vm::VMCore* core = toplevel_->core();
    vm::VMObject* info = toplevel_->objectClass()->newPlainInstance();
    toplevel_->setPublicProperty(info->toAtom(), core->internStringLatin1("code"), core->internStringLatin1("NetStream.Play.Complete")->toAtom());
    toplevel_->setPublicProperty(info->toAtom(), core->internStringLatin1("level"), core->internStringLatin1("status")->toAtom());
    return info->toAtom();
}

void NetStreamCore::endPreload()
{
    metadataPreload_ = false;
    if (!toplevel_ || !attached_)
        return;
    const vm::Atom arguments[1] = {playCompleteInfo()};
    listener_.streamCall("onPlayStatus", arguments, 1);
}

void NetStreamCore::notifyPlayComplete(double seconds)
{
    const int32_t version = connection_ ? connection_->contentVersion() : 0;
    if (!toplevel_ || (version != 0 && version < kFirstPlayCompleteVersion))
        return;
    const vm::Atom arguments[1] = {playCompleteInfo()};
    const uint32_t closes = closes_;
    listener_.streamCall("onPlayStatus", arguments, 1);
    if (closes == closes_ && attached_)
        listener_.dataEvent("onPlayStatus", arguments, 1, seconds);
}

void NetStreamCore::nativePlayStatus()
{
    ++nativeReports_;
    notifyPlayComplete(native_ ? native_->playedSeconds() : 0);
    --nativeReports_;
}

void NetStreamCore::nativeVideoSize(int32_t width, int32_t height)
{
    if (!native_ || !toplevel_)
        return;
    nativeWidth_ = width;
    nativeHeight_ = height;
    // The stream's metadata is what the platform's player knows of the file.
    vm::VMCore* core = toplevel_->core();
    vm::VMObject* info = toplevel_->objectClass()->newPlainInstance();
    toplevel_->setPublicProperty(info->toAtom(), core->internStringLatin1("duration"), number(native_->duration()));
    toplevel_->setPublicProperty(info->toAtom(), core->internStringLatin1("width"), number(width));
    toplevel_->setPublicProperty(info->toAtom(), core->internStringLatin1("height"), number(height));
    const vm::Atom arguments[1] = {info->toAtom()};
    ++nativeReports_;
    listener_.streamCall("onMetaData", arguments, 1);
    --nativeReports_;
}

void NetStreamCore::attachStageVideo(NativePlaybackTarget* video, NativePlaybackTarget** link)
{
    if (video == stageVideo_)
        return;
    if (nativeTarget_ && nativeTarget_ == stageVideo_)
        releaseNativePlayback(true);
    if (stageVideoLink_)
        *stageVideoLink_ = nullptr;
    stageVideo_ = video;
    stageVideoLink_ = video ? link : nullptr;
    if (stageVideoLink_)
        *stageVideoLink_ = video;
}

void NetStreamCore::appendBytes(std::vector<uint8_t> bytes)
{
    if (generatesData())
        appended_->append(bytes.data(), bytes.size());
}

void NetStreamCore::appendBytesAction(AppendAction action)
{
    if (!generatesData())
        return;
    if (action == AppendAction::kEndSequence)
        appended_->endSequence();
    else
        appended_->reset(action == AppendAction::kResetBegin);
}

void NetStreamCore::seekPoint(double seconds, double position)
{
    const vm::Atom arguments[2] = {number(seconds), number(position)};
    vm::Atom result = vm::kUndefinedAtom;
    listener_.streamCall("onSeekPoint", arguments, 2, &result);
}

void NetStreamCore::inputResumed()
{
    buffer_.resumeInput();
    // The pipeline played out to its end: it is made again for what comes now.
    if (feeder_->endOfInputTold())
        restartDecoding();
}

void NetStreamCore::inputEnded()
{
    buffer_.markInputEnded();
}

void NetStreamCore::releaseSource()
{
    if (!source_)
        return;
    listener_.stopDownload();
    downloadRefused_ = false;
    ++sourcesReleased_;
    if (sourceReporting_ && !retiredSource_) {
        // Its report to script is still running: the source goes once it has returned.
        retiredSource_ = std::move(source_);
        retiredEngine_ = std::move(sourceEngine_);
    }
    source_.reset();
    sourceEngine_.reset();
    state_.progressive = false;
}

void NetStreamCore::downloaded(const uint8_t* bytes, int64_t count, int64_t announcedTotal)
{
    if (source_)
        source_->onData(bytes, count, announcedTotal);
}

bool NetStreamCore::play(std::vector<vm::Atom>& values)
{
    if (connection_ && connection_->serverless())
        return playProgressive(values);
    playIssued_ = true;
    if (direction_ == kPublishing)
        close(false);
    if (closeDeferred_) {
        closeDeferred_ = false;
        close(false);
        playIssued_ = true;
    }
    const vm::Atom name = values.size() > 3 ? values[3] : vm::kUndefinedAtom;
    bool reset = values.size() > 6 && values[6] == vm::kTrueAtom;
    if (name == vm::kFalseAtom) {
        state_.playhead = 0;
        held_.clear();
        playIssued_ = false;
    }
    if (isBoolean(name))
        state_.paused = false;
    if (reset || direction_ != kPlaying) {
        reset = true;
        state_.playhead = 0;
        hardwareChoiceOpen_ = false;
        resetPipeline();
        startRequested_ = true;
        held_.clear();
    }
    if (!state_.paused) {
        direction_ = kPlaying;
        applyBufferTime(bufferTime_, reset);
    }
    buffer_.setServerPauseSent(false);
    resumePositionPending_ = false;
    buffer_.setLastReceiveTime(values.size() > 4 && isNumber(values[4]) ? int32_t(toplevel_->core()->atomToNumber(values[4])) : 0);
    if (isString(name) && !textOf(name).empty())
        resourceName_ = textOf(name);
    buffer_.setLastVideoTime(-1);
    return false;
}

bool NetStreamCore::play2(std::vector<vm::Atom>& values)
{
    vm::Toplevel* toplevel = toplevel_;
    vm::VMCore* core = toplevel->core();
    const vm::Atom options = values.size() > 3 ? values[3] : vm::kUndefinedAtom;
    if (!isObject(options))
        return false;
    const auto member = [&](const char* name) { return toplevel->getPublicProperty(options, core->internStringLatin1(name)); };
    const vm::Atom transitionValue = member("transition");
    const std::string transition = isString(transitionValue) ? textOf(transitionValue) : std::string();
    const bool isReset = transition.empty() || strcasecmp(transition.c_str(), "reset") == 0 ||
                         (strcasecmp(transition.c_str(), "resume") == 0 && bufferLength() == 0 && state_.playhead == 0);
    const bool isStop = strcasecmp(transition.c_str(), "stop") == 0;
    const bool isAppend = strcasecmp(transition.c_str(), "append") == 0;
    if (!isReset && !isStop && !isAppend) {
        if (strcasecmp(transition.c_str(), "resume") == 0) {
            toplevel->setPublicProperty(options, core->internStringLatin1("offset"), number(buffer_.lastReceiveTime() * 0.001));
            state_.pauseHold = true;
        } else if (strcasecmp(transition.c_str(), "switch") == 0) {
            const vm::Atom offsetValue = member("offset");
            if (isNumber(offsetValue)) {
                const double offset = core->atomToNumber(offsetValue);
                if (offset < 0) {
                    const double fed = state_.lastFed() / 1000.0;
                    const double replaced = std::min(3.0, double(bufferLength())) + std::max(state_.playhead.load(), fed);
                    toplevel->setPublicProperty(options, core->internStringLatin1("offset"), number(replaced));
                    // A server that switches on time: what is buffered feeds only up to the switch.
                    if (bufferTime_ != 0 && (connection_->serverCapabilities() & kSwitchesOnTimeCapability))
                        state_.transitionTarget = int32_t(replaced * 1000);
                } else if (offset <= state_.playhead) {
                    postStatus("NetStream.Play.Failed", "error", "Switch offset is earlier than current stream time");
                    return true;
                }
            }
        }
        playIssued_ = true;
        return false;
    }
    vm::HeldAtoms rewritten(core->collector(), {values[0], core->internStringLatin1("play")->toAtom(), vm::kUndefinedAtom});
    const vm::Atom streamName = member("streamName");
    if (isStop || !isString(streamName)) {
        rewritten.push_back(vm::kFalseAtom);
    } else {
        const vm::Atom start = member("start");
        const vm::Atom length = member("len");
        rewritten.push_back(streamName);
        if (isAppend) {
            rewritten.push_back(isNumber(start) ? number(core->atomToNumber(start) * 1000) : number(kDefaultStart));
            rewritten.push_back(isNumber(length) ? number(core->atomToNumber(length) * 1000) : number(-1));
            rewritten.push_back(vm::kFalseAtom);
        } else if (isNumber(length)) {
            rewritten.push_back(isNumber(start) ? number(core->atomToNumber(start) * 1000) : number(kDefaultStart));
            rewritten.push_back(number(core->atomToNumber(length) * 1000));
        } else if (isNumber(start)) {
            rewritten.push_back(number(core->atomToNumber(start) * 1000));
        }
    }
    streamCommand(rewritten.data(), int32_t(rewritten.size()));
    return true;
}

bool NetStreamCore::publish(std::vector<vm::Atom>& values)
{
    if (direction_ == kPlaying)
        close(false);
    const vm::Atom name = values.size() > 3 ? values[3] : vm::kUndefinedAtom;
    direction_ = name == vm::kFalseAtom ? kIdle : kPublishing;
    lastVideoTime_ = 0;
    lastAudioTime_ = 0;
    videoStarted_ = false;
    skippedVideoFrames_ = 0;
    applyBufferTime(bufferTime_, true);
    timeBase_ = streamClock() / 1000.0;
    state_.paused = false;
    state_.playhead = 0;
    return false;
}

void NetStreamCore::send(const vm::Atom* arguments, int32_t count)
{
    if (direction_ != kPublishing || count < 1 || !attached_)
        return;
    std::vector<uint8_t> bytes;
    const uint32_t encoding = connection_->objectEncoding();
    if (encoding >= 3)
        bytes.push_back(0);
    for (int32_t i = 0; i < count; ++i)
        RtmpCommandCodec::encode(toplevel_, encoding, arguments[i], bytes);
    const uint8_t type = encoding >= 3 ? rtmp::kAmf3Data : rtmp::kAmf0Data;
    sendOnChannel(kData, rtmp::StreamMessageQueue::makeMessage(type, bytes.data(), bytes.size(), uint32_t(streamClock())));
    state_.playhead = now() / 1000.0 - timeBase_;
}

void NetStreamCore::close(bool deleting)
{
    // The player's count of playing streams must not keep a stream that goes; it hears this
    // before any status of the close.
    reportActive(false);
    ++closes_;
    writeQualityLine();
    releaseSource();
    releaseNativePlayback(false);
    state_.appendedBytes = false;
    appendedSeekPoint_ = -1;
    if (attached_ && streamId_ != 0) {
        std::vector<uint8_t> bytes;
        RtmpCommandCodec::writeString(bytes, "closeStream");
        RtmpCommandCodec::writeNumber(bytes, 0);
        RtmpCommandCodec::writeNull(bytes);
        // A stream that goes leaves its channels at once: its last words go on the connection's.
        if (!deleting) {
            sendCommand(bytes);
        } else {
            connection_->sendConnectionCommand(bytes, streamId_);
            bytes.clear();
            RtmpCommandCodec::writeString(bytes, "deleteStream");
            RtmpCommandCodec::writeNumber(bytes, 0);
            RtmpCommandCodec::writeNull(bytes);
            RtmpCommandCodec::writeNumber(bytes, streamId_);
            connection_->sendConnectionCommand(bytes, 0);
        }
    }
    resetPipeline();
    applyBufferTime(bufferTime_, true);
    state_.paused = false;
    playIssued_ = false;
    state_.playhead = 0;
    direction_ = kIdle;
    buffered_ = false;
    held_.clear();
    buffer_.setLastReceiveTime(-1);
    buffer_.setLastVideoTime(-1);
    buffer_.setServerPauseSent(false);
    buffer_.setPendingPlayStop(false);
    notTransmitting_ = false;
    bufferResetByPause_ = false;
    resumePositionPending_ = false;
    state_.pausingIntoBuffer = false;
    seekTarget_ = -1;
    stepping_ = false;
    seekComplete_ = {};
    state_.backBufferInUse = false;
    maxPauseBufferTime_ = kMaxPauseBufferTime;
    audioSampleAccess_ = false;
    videoSampleAccess_ = false;
    resourceName_.clear();
    metaData_.clear();
    xmpData_.clear();
}

void NetStreamCore::resetPipeline()
{
    releasePipeline();
    playedAudio_ = -1;
    startRequested_ = false;
    playing_ = false;
    playCompleteHandled_ = false;
    state_.playCompleteSeen = false;
    state_.serverPlayStarted = false;
    state_.serverStreamStopped = false;
    state_.syncPending = true;
    state_.syncTarget = -1;
    state_.transitionTarget = -1;
    state_.lastFedAudio = 0;
    state_.lastFedVideo = 0;
    audioFormat_ = PlaybackState::kNoCodec;
    videoCodec_ = PlaybackState::kNoCodec;
    videoWidth_ = 0;
    videoHeight_ = 0;
    if (heldPlayComplete_)
        heldPlayComplete_->release();
    heldPlayComplete_ = nullptr;
}

void NetStreamCore::dispose()
{
    attachCamera(nullptr);
    resetPipeline();
    close(false);
}

// --- what the network thread hands over ---

void NetStreamCore::receive(StreamMessage* message)
{
    switch (message->type) {
    case rtmp::kAmf0Command:
    case rtmp::kAmf3Command: {
        std::lock_guard<std::mutex> guard(incomingLock_);
        commands_.push_back(message);
        return;
    }
    case kWireAggregate:
        receiveAggregate(*message);
        message->release();
        return;
    case rtmp::kAudioMessage:
    case rtmp::kVideoMessage:
    case rtmp::kAmf0Data:
    case rtmp::kAmf3Data:
        countMessageBytes(*message);
        // A bare 5-byte AVC message is how a server ends the sequence.
        if (message->type == rtmp::kVideoMessage && message->payloadSize() == 5 && message->codecId() == kCodecAvc)
            message->payload()[1] = kAvcEndOfSequence;
        if (buffered()) {
            // Sound bytes of 15 under 10 bytes carry nothing a buffer can play.
            if (message->type == rtmp::kAudioMessage && message->payloadSize() >= 1 && message->payloadSize() <= 9 && message->payload()[0] == 15) {
                message->release();
                return;
            }
            buffer_.enqueue(message);
        } else {
            held_.enqueue(message);
        }
        return;
    default:
        message->release();
    }
}

void NetStreamCore::countMessageBytes(const StreamMessage& message)
{
    const uint32_t time = now();
    const auto bytes = uint64_t(message.payloadSize());
    std::lock_guard<std::mutex> guard(statisticsLock_);
    rates_[message.type == rtmp::kAudioMessage ? kAudioRate : message.type == rtmp::kVideoMessage ? kVideoRate : kDataRate].add(time, bytes);
    rates_[kAllRate].add(time, bytes);
}

void NetStreamCore::markBufferEvent(ByteRateRing::Mark mark)
{
    const uint32_t time = now();
    std::lock_guard<std::mutex> guard(statisticsLock_);
    rates_[kAllRate].add(time, 0, mark);
}

// An aggregate carries FLV tags back to back (11-byte header, body, 4-byte back pointer), stamped
// relative to the first one; each goes on as a message of its own at the aggregate's time.
void NetStreamCore::receiveAggregate(const StreamMessage& aggregate)
{
    constexpr size_t kTagHeader = 11;
    const uint8_t* bytes = aggregate.payload();
    const size_t size = size_t(aggregate.payloadSize());
    bool first = true;
    uint32_t base = 0;
    for (size_t at = 0; at + kTagHeader <= size;) {
        const uint8_t type = bytes[at] & 0x1f;
        const size_t length = rtmp::readU24(bytes + at + 1);
        const uint32_t stamp = rtmp::readU24(bytes + at + 4) | uint32_t(bytes[at + 7]) << 24;
        if (at + kTagHeader + length > size || type == kWireAggregate)
            return;
        if (first)
            base = stamp;
        first = false;
        StreamMessage* tag = rtmp::StreamMessageQueue::makeMessage(type, bytes + at + kTagHeader, length, aggregate.timestamp + (stamp - base));
        if (!tag)
            return;
        tag->setStreamId(aggregate.streamId);
        receive(tag);
        at += kTagHeader + length + 4;
    }
}

void NetStreamCore::receiveEvent(uint16_t event, uint32_t value)
{
    if (event == ByteRateRing::kBufferEmpty || event == ByteRateRing::kBufferReady) {
        markBufferEvent(ByteRateRing::Mark(event));
        return;
    }
    // What came before the server began the stream again is stale; what comes after is not.
    if (event == kStreamBegin) {
        buffer_.reset(false, false);
        held_.clear();
    }
    std::lock_guard<std::mutex> guard(incomingLock_);
    events_.emplace_back(event, value);
}

// --- the frame's work ---

void NetStreamCore::service()
{
    // What script handlers and decoded commands allocate may collect; the stream's own script
    // object, which owns this engine, is referred to by nothing the collector sees but this.
    std::optional<vm::HeldAtoms> owner;
    if (toplevel_)
        owner.emplace(toplevel_->core()->collector(), std::initializer_list<vm::Atom> {listener_.scriptObject()});
    std::deque<std::pair<uint16_t, uint32_t>> events;
    {
        std::lock_guard<std::mutex> guard(incomingLock_);
        events.swap(events_);
    }
    const uint32_t closes = closes_;
    if (nativeReports_ == 0)
        retiredNative_.clear();
    diag::Telemetry* telemetry = connection_ ? connection_->telemetry() : nullptr;
    {
        diag::TelemetrySpan span(telemetry, ".network.receive.command");
        for (const auto& [event, value] : events)
            handleEvent(event, value);
        for (int32_t i = 0; i < kCommandsPerService && attached_; ++i) {
            StreamMessage* message = nullptr;
            {
                std::lock_guard<std::mutex> guard(incomingLock_);
                if (commands_.empty())
                    break;
                message = commands_.front();
                commands_.pop_front();
            }
            handleCommand(*message);
            message->release();
        }
    }
    sendWaitingSound();
    state_.backBufferInUse = direction_ == kPlaying && !source_ && inBufferSeekAllowed();
    // A handler of the source's reports may close the stream or play another.
    localSeeks_ = 0;
    pauseTick();
    if (appendedSeekPoint_ >= 0 && attached_ && closes == closes_) {
        vm::VMObject* info = toplevel_->objectClass()->newPlainInstance();
        vm::VMCore* core = toplevel_->core();
        toplevel_->setPublicProperty(info->toAtom(), core->internStringLatin1("code"), core->internStringLatin1("NetStream.Seek.Notify")->toAtom());
        toplevel_->setPublicProperty(info->toAtom(), core->internStringLatin1("level"), core->internStringLatin1("status")->toAtom());
        toplevel_->setPublicProperty(info->toAtom(), core->internStringLatin1("seekPoint"), number(std::exchange(appendedSeekPoint_, -1)));
        postInfo(info->toAtom());
        if (closes != closes_ || !attached_)
            return;
    }
    if (source_ && attached_ && closes == closes_) {
        sourceReporting_ = true;
        const uint32_t released = sourcesReleased_;
        if (std::exchange(downloadRefused_, false))
            source_->onData(nullptr, 0, -1);
        const bool kept = closes == closes_ && sourcesReleased_ == released && (metadataPreload_ ? source_->preloadTick() : source_->tick());
        sourceReporting_ = false;
        retiredSource_.reset();
        retiredEngine_.reset();
        if (!kept)
            return;
    }
    if (attached_ && closes == closes_) {
        diag::TelemetrySpan span(telemetry, ".network.receive.media");
        playbackStep();
    }
}

void NetStreamCore::handleEvent(uint16_t event, uint32_t)
{
    switch (event) {
    case kStreamBegin:
        onStreamBegin(true);
        break;
    case kStreamIsRecorded:
        buffer_.setRecorded(true);
        if (bufferTime_ == 0)
            setBufferTime(recordedMinimumBuffer_);
        onStreamBegin(false);
        break;
    case kStreamEof:
        buffer_.markInputEnded();
        break;
    default:
        // The switch they report has reached the client: feeding goes on past its point.
        if (event >= kFirstInBufferPosition && event <= kLastInBufferPosition)
            state_.transitionTarget = -1;
        break;
    }
}

void NetStreamCore::onStreamBegin(bool begin)
{
    if (begin && buffered() && resumePositionPending_ && buffer_.serverPauseSent() && !state_.progressive) {
        // The server starts again after a real pause: what is buffered plays on from where it stood.
        buffer_.reset(false, true);
        buffer_.setServerPauseSent(false);
        if (!state_.syncPending) {
            state_.syncTarget = int32_t(state_.playhead * 1000);
            state_.syncPending = true;
        }
        state_.pauseHold = false;
    } else if (begin) {
        state_.syncPending = true;
        state_.syncTarget = -1;
        state_.pauseHold = false;
    }
    // The server sends the stream again: an end it told before is behind it.
    buffer_.resumeInput();
    state_.serverPlayStarted = true;
}

void NetStreamCore::postStatus(const std::string& code, const std::string& level, const std::string& description)
{
    statusDispatching_ = true;
    listener_.status(code, level, description);
    statusDispatching_ = false;
}

void NetStreamCore::postInfo(vm::Atom info)
{
    statusDispatching_ = true;
    listener_.statusInfo(info);
    statusDispatching_ = false;
}

void NetStreamCore::handleCommand(StreamMessage& message)
{
    const uint8_t* payload = message.payload();
    size_t size = size_t(message.payloadSize());
    if (message.type == rtmp::kAmf3Command) {
        if (connection_->objectEncoding() < 3 || size < 1 || payload[0] != 0)
            return;
        ++payload;
        --size;
    }
    vm::Toplevel* toplevel = toplevel_;
    vm::VMCore* core = toplevel->core();
    vm::AtomList values(core->collector());
    RtmpCommandCodec::decode(toplevel, payload, size, values);
    if (values.length() < 3 || !isString(values.get(0)))
        return;
    const std::string name = textOf(values.get(0));
    const double id = isNumber(values.get(1)) ? core->atomToNumber(values.get(1)) : 0;
    const vm::Atom info = values.length() > 3 ? values.get(3) : vm::kUndefinedAtom;
    if (name == "_result" || name == "_error") {
        vm::Atom responder = vm::kUndefinedAtom;
        if (!connection_->takeCall(int32_t(id), responder))
            return;
        // An error no status handler of the responder takes is a status of the stream.
        const bool isError = name == "_error";
        const bool unhandled = isError && isObject(info) && !connection_->responderHandles(responder, true);
        connection_->respond(responder, isError, info);
        if (unhandled && attached_)
            postInfo(info);
        return;
    }
    if (name == "onStatus") {
        if (!isObject(info))
            return;
        const std::string code = textOf(toplevel->getPublicProperty(info, core->internStringLatin1("code")));
        if (!state_.progressive && buffered() && buffer_.recorded()) {
            if (code == "NetStream.Pause.Notify" && buffer_.takeSuppressedPauseNotice() > 0)
                return;
            if (code == "NetStream.Unpause.Notify")
                return;
            if (code == "NetStream.Play.Start")
                buffer_.setPendingPlayStop(false);
            else if (code == "NetStream.Play.Stop")
                buffer_.setPendingPlayStop(true);
        }
        if (code == "NetStream.Play.Start") {
            state_.serverPlayStarted = true;
            state_.serverStreamStopped = false;
        } else if (code == "NetStream.Play.Stop" && state_.serverPlayStarted) {
            state_.serverStreamStopped = true;
        }
        if (code == "NetStream.Play.Transition" && buffered() && !source_)
            state_.transitionTarget = -1;
        if (code == "NetStream.Play.Start" || code == "NetStream.Play.Transition") {
            const vm::Atom details = toplevel->getPublicProperty(info, core->internStringLatin1("details"));
            if (isString(details))
                resourceName_ = textOf(details);
        }
        postInfo(info);
        if (code == "NetStream.Publish.BadName" && attached_)
            close(false);
        return;
    }
    if (name == "receiveAudio" || name == "receiveVideo") {
        if (isBoolean(info))
            (name == "receiveAudio" ? receiveAudio_ : receiveVideo_) = info == vm::kTrueAtom;
        return;
    }
    // A call of the client's own method, never of the forbidden names.
    std::vector<vm::Atom> arguments;
    for (uint32_t i = 3; i < values.length(); ++i)
        arguments.push_back(values.get(i));
    vm::Atom result = vm::kUndefinedAtom;
    const uint32_t closes = closes_;
    const bool ran = !isReservedHandler(name) && listener_.streamCall(name, arguments.data(), int32_t(arguments.size()), &result);
    if (id == 0 || !attached_ || closes != closes_)
        return;
    sendCommand(rtmp::serverCallReplyValues(toplevel, connection_->objectEncoding(), id, ran, result));
}

// --- data messages ---

bool NetStreamCore::deliverDataMessage()
{
    StreamMessage* message = nullptr;
    if (!buffered()) {
        // Unbuffered, data waits for the sound it goes with, unless there is none or it stopped.
        std::lock_guard<std::recursive_mutex> guard(held_.lock());
        const media::StreamMessage* head = held_.peek(kData);
        if (head &&
            (state_.playCompleteSeen || int32_t(head->timestamp) <= playheadMs() || playedAudio_.load() < 0 ||
             now() - playedAudioClock_.load() > kStalledSoundMs))
            message = held_.takeDue(kData, 0xffffffff);
    } else {
        const int32_t horizon = playheadMs();
        std::lock_guard<std::recursive_mutex> guard(buffer_.lock());
        const media::StreamMessage* head = buffer_.peekHead(kData);
        if (head && (state_.playCompleteSeen || int32_t(head->timestamp) <= horizon))
            message = buffer_.popHead(kData);
    }
    if (!message)
        return false;
    state_.playhead = std::max(state_.playhead.load(), message->timestamp / 1000.0);
    const uint8_t* payload = message->payload();
    size_t size = size_t(message->payloadSize());
    if (message->type == rtmp::kAmf3Data) {
        if (size < 1 || payload[0] != 0) {
            message->release();
            return true;
        }
    }
    // The end of a recorded stream waits for the last of its media.
    if (!playCompleteHandled_ && contains(payload, size, "onPlayStatus") && contains(payload, size, "NetStream.Play.Complete")) {
        if (heldPlayComplete_)
            heldPlayComplete_->release();
        heldPlayComplete_ = message;
        return true;
    }
    dispatchDataMessage(*message);
    message->release();
    return true;
}

void NetStreamCore::dispatchDataMessage(StreamMessage& message)
{
    const uint8_t* payload = message.payload();
    size_t size = size_t(message.payloadSize());
    if (message.type == rtmp::kAmf3Data) {
        ++payload;
        --size;
    }
    vm::Toplevel* toplevel = toplevel_;
    vm::VMCore* core = toplevel->core();
    vm::AtomList values(core->collector());
    RtmpCommandCodec::decode(toplevel, payload, size, values);
    if (values.length() < 1 || !isString(values.get(0)))
        return;
    const std::string name = textOf(values.get(0));
    // What is kept of a message is its values: script reads them without the handler's name.
    const auto keepValues = [&](std::vector<uint8_t>& kept) {
        vm::Atom read;
        size_t nameLength = 0;
        if (RtmpCommandCodec::decodeOne(toplevel, payload, size, vm::DataIOBase::kAmf3, read, nameLength))
            kept.assign(payload + nameLength, payload + size);
    };
    if (strcasecmp(name.c_str(), kSampleAccessHandler) == 0) {
        audioSampleAccess_ = values.length() > 1 && values.get(1) == vm::kTrueAtom;
        videoSampleAccess_ = values.length() > 2 && values.get(2) == vm::kTrueAtom;
        return;
    }
    if (strcasecmp(name.c_str(), "onMetaData") == 0) {
        keepValues(metaData_);
        if (values.length() > 1 && isObject(values.get(1))) {
            const auto member = [&](const char* key) { return toplevel->getPublicProperty(values.get(1), core->internStringLatin1(key)); };
            const vm::Atom width = member("width");
            const vm::Atom height = member("height");
            if (isNumber(width) && isNumber(height) && videoWidth_ == 0 && videoHeight_ == 0) {
                videoWidth_ = int32_t(core->atomToNumber(width));
                videoHeight_ = int32_t(core->atomToNumber(height));
                if (videoWidth_ < 0 || videoHeight_ < 0)
                    videoWidth_ = videoHeight_ = 0;
            }
            vm::Atom rate = member("framerate");
            if (!isNumber(rate))
                rate = member("videoframerate");
            if (isNumber(rate))
                frameRate_ = core->atomToNumber(rate);
        }
    } else if (strcasecmp(name.c_str(), "onXMPData") == 0) {
        keepValues(xmpData_);
    }
    if (isReservedHandler(name))
        return;
    std::vector<vm::Atom> arguments;
    for (uint32_t i = 1; i < values.length(); ++i)
        arguments.push_back(values.get(i));
    const uint32_t closes = closes_;
    listener_.streamCall(name, arguments.data(), int32_t(arguments.size()));
    if (closes == closes_ && attached_)
        listener_.dataEvent(name, arguments.data(), int32_t(arguments.size()), message.timestamp / 1000.0);
}

void NetStreamCore::deliverPlayComplete()
{
    StreamMessage* message = std::exchange(heldPlayComplete_, nullptr);
    if (message) {
        dispatchDataMessage(*message);
        message->release();
    } else if (state_.progressive) {
        // No server tells a file's end: the engine does.
        notifyPlayComplete(state_.playhead);
    }
}

// --- the playback step ---

bool NetStreamCore::readyToStart()
{
    if (!state_.progressive && !state_.appendedBytes && !state_.serverPlayStarted)
        return false;
    if (!buffered())
        return true;
    if (buffer_.bufferTime() == 0)
        return false;
    const uint32_t duration = bufferedDuration();
    if (duration > 0) {
        const uint32_t length = std::max(duration, buffer_.bufferLength(true));
        const bool both = buffer_.peekHead(kAudio) && buffer_.peekHead(kVideo);
        return length >= 2000 || buffer_.inputEnded() || !buffer_.buffering() || both;
    }
    // Data alone: its clock starts at the first data message.
    std::lock_guard<std::recursive_mutex> guard(buffer_.lock());
    if (!buffer_.buffering() && !buffer_.clockRunning()) {
        if (const media::StreamMessage* data = buffer_.peekHead(kData)) {
            buffer_.startClock(int32_t(data->timestamp));
            state_.syncPending = false;
        }
    }
    return false;
}

bool NetStreamCore::decodesNow() const
{
    // Without a buffer the sound is heard as it comes: only pictures need a pipeline.
    return connection_ && connection_->decodesMedia() && (buffered() || held_.peek(kVideo));
}

void NetStreamCore::startPlaying()
{
    if (decodesNow()) {
        startDecoding();
        return;
    }
    startRequested_ = false;
    playing_ = true;
    hardwareChoiceOpen_ = false;
    // The codecs as the first queued messages give them.
    std::lock_guard<std::recursive_mutex> heldLock(held_.lock());
    std::lock_guard<std::recursive_mutex> bufferLock(buffer_.lock());
    const media::StreamMessage* video = buffered() ? buffer_.peekHead(kVideo) : held_.peek(kVideo);
    const media::StreamMessage* audio = buffered() ? buffer_.peekHead(kAudio) : held_.peek(kAudio);
    if (video && video->payloadSize() > 0)
        videoCodec_ = video->payload()[0] & 15;
    if (audio && audio->payloadSize() > 0)
        audioFormat_ = audio->payload()[0] & 0xf0;
    pipelineBufferLength_ = pipelineBufferFor(buffer_.bufferTime());
}

namespace {

bool covers(const int32_t* list, int32_t count, int32_t value)
{
    return value == kNoMedia || std::find(list, list + count, value) != list + count;
}

} // namespace

bool NetStreamCore::startDecoding()
{
    releasePipeline();
    startRequested_ = false;
    playing_ = true;
    hardwareChoiceOpen_ = false;
    std::lock_guard<std::recursive_mutex> pipelineHold(pipelineLock_);
    {
        std::lock_guard<std::recursive_mutex> heldLock(held_.lock());
        std::lock_guard<std::recursive_mutex> bufferLock(buffer_.lock());
        format_ = StreamFormat();
        details_ = FormatDetails();
        feeder_->readHeld(buffered() ? nullptr : &held_);
        feeder_->probeCodecs(format_, details_);
    }
    videoCodec_ = format_.videoCodec;
    audioFormat_ = format_.audioFormat;
    state_.audioFormat = audioFormat_;
    if (!buffered())
        format_.audioFormat = kNoMedia;
    pipelineBufferLength_ = pipelineBufferFor(buffer_.bufferTime());
    if (videoCodec_ == kNoMedia && audioFormat_ == kNoMedia) {
        state_.playCompleteSeen = true;
        postStatus("NetStream.Play.Stop", "status");
        return false;
    }
    format_.bufferLength = int32_t(pipelineBufferLength_);
    format_.events = pipelineEvents_.get();
    format_.videoSink = videoSink_.get();
    format_.outputMode = 2;
    format_.softwareOnly = !flags_[size_t(Flag::kHardwareDecoder)];
    pipelineEvents_->reset();
    auto* pipeline = new ThreadedMediaComponent;
    CapabilityRecord capabilities;
    pipeline->getCapabilities(capabilities);
    const bool covered = covers(capabilities.videoCodecs, capabilities.videoCount, format_.videoCodec)
                      && covers(capabilities.audioFormats, capabilities.audioCount, format_.audioFormat);
    if (!covered || !pipeline->open(format_, details_)) {
        pipeline->release();
        failPlayback();
        return false;
    }
    pipeline_ = pipeline;
    applyVolume(true);
    presenter_->restart();
    presenter_->markRenderStatePending();
    state_.framesPresented = 0;
    playCompletePending_ = false;
    state_.syncPending = true;
    state_.syncTarget = -1;
    feeder_->setPipeline(pipeline_, format_, details_);
    feeder_->start();
    return true;
}

void NetStreamCore::failPlayback()
{
    releasePipeline();
    close(false);
    postStatus("NetStream.Play.Failed", "error");
    postStatus("NetStream.Play.Stop", "status");
}

void NetStreamCore::releasePipeline()
{
    // The feeder and the mixer's pull reach into the pipeline: both stop before it goes.
    feeder_->stop();
    closeAudioChannel();
    soundChannel_.reset();
    std::lock_guard<std::recursive_mutex> pipelineHold(pipelineLock_);
    feeder_->setPipeline(nullptr, format_, details_);
    if (!pipeline_)
        return;
    releaseCurrentFrame();
    pipeline_->stop(false);
    pipeline_->release();
    pipeline_ = nullptr;
    playedAudio_ = -1;
}

void NetStreamCore::restartDecoding()
{
    if (!pipeline_)
        return;
    releasePipeline();
    playing_ = false;
    startRequested_ = true;
}

void NetStreamCore::setSoundTransform(const media::SoundXform& transform)
{
    {
        // The mixer's pull reads it.
        std::lock_guard<std::recursive_mutex> pipelineHold(pipelineLock_);
        transform_ = transform;
    }
    applyVolume(false);
}

int32_t NetStreamCore::volumeToApply() const
{
    return (transform_ ? transform_->volume : 100) * listener_.globalSoundVolume() / 100;
}

void NetStreamCore::applyVolume(bool force)
{
    if (!pipeline_)
        return;
    const int32_t volume = volumeToApply();
    if (volume != appliedVolume_ || force)
        pipeline_->setVolume(volume & 0xff);
    appliedVolume_ = volume;
}

void NetStreamCore::openAudioChannel()
{
    closeAudioChannel();
    if (audioFormat_ == kNoMedia || !pipeline_)
        return;
    audioChannel_ = std::make_unique<StreamAudioChannel>(
        details_,
        [this](StreamAudioChannel& channel, uint8_t* buffer, int32_t bytes, int32_t minimum) {
            return pullAudio(channel, buffer, bytes, minimum);
        },
        [this] { return buffer_.now(); });
}

void NetStreamCore::closeAudioChannel()
{
    // Never under the pipeline or the buffer lock: closing waits for a pull in progress, which takes both.
    audioChannel_.reset();
}

int32_t NetStreamCore::pullAudio(StreamAudioChannel& channel, uint8_t* buffer, int32_t bytes, int32_t minimum)
{
    std::lock_guard<std::recursive_mutex> pipelineHold(pipelineLock_);
    if (!pipeline_ || state_.paused || state_.syncPending || bytes <= 0)
        return 0;
    PcmRequest request;
    request.buffer = buffer;
    request.size = bytes;
    request.minimum = minimum;
    if (!pipeline_->readAudio(request) || request.bytes <= 0)
        return 0;
    if (request.time >= 0) {
        playedAudio_ = request.time;
        playedAudioClock_ = now();
    }
    const bool stereo = channel.details().channels != 1, sixteenBit = channel.details().bytesPerSample != 1;
    const int32_t frameBytes = (sixteenBit ? 2 : 1) * (stereo ? 2 : 1);
    // The pipeline plays the volume; the transform's mix of the sides is the mixer's rule.
    if (transform_ && stereo) {
        media::SoundXform mix = *transform_;
        mix.volume = 100;
        media::SoundXform::apply(buffer, request.bytes / frameBytes, 1u | (sixteenBit ? 2u : 0u), mix);
    }
    buffer_.audioPulled(request.bytes / frameBytes, std::max(0, request.time), channel);
    return request.bytes;
}

void NetStreamCore::playUnbufferedSound(StreamMessage* message)
{
    // Sound without a payload: the stream has none from here on.
    if (message->payloadSize() == 0) {
        audioFormat_ = PlaybackState::kNoCodec;
        state_.audioFormat = PlaybackState::kNoCodec;
    }
    const auto time = int32_t(message->timestamp);
    state_.lastFedAudio = std::max(state_.lastFedAudio.load(), time);
    playedAudio_ = time;
    playedAudioClock_ = now();
    if (!soundChannel_)
        soundChannel_ = std::make_unique<media::StreamAudioPlayer>();
    // The channel has no player behind it: the global volume comes in with the stream's own.
    media::SoundXform transform = transform_.value_or(media::SoundXform {});
    transform.volume = volumeToApply();
    soundChannel_->push(message, nullptr, &transform);
}

void NetStreamCore::sampleFrameRate(bool newFrame)
{
    const uint32_t t = now();
    bool sampled = false;
    if (newFrame) {
        ++decodedFrames_;
        frameClock_[decodedFrames_ % frameClock_.size()] = t;
        if (decodedFrames_ >= frameClock_.size()) {
            const auto [low, high] = std::minmax_element(frameClock_.begin(), frameClock_.end());
            frameClockLow_ = *low;
            frameClockHigh_ = *high;
            currentFps_ = high != low && *high != *low ? 15000.0 / (*high - *low) : 0;
            sampled = true;
        }
    } else if (decodedFrames_ >= frameClock_.size()) {
        // No frame for four seconds: the rate is gone, and counts again from the next frame.
        if (t - frameClockHigh_ <= 4000) {
            currentFps_ = t != frameClockLow_ ? 16000.0 / (t - frameClockLow_) : 0;
            sampled = true;
        } else {
            currentFps_ = 0;
            decodedFrames_ = 0;
        }
    }
    if (sampled && player::logCategoryEnabled(player::kLogExtVideo)) {
        fpsSum_ += currentFps_;
        ++fpsSamples_;
    }
}

void NetStreamCore::writeQualityLine()
{
    StreamQualityFigures figures;
    figures.fpsSum = std::exchange(fpsSum_, 0);
    figures.fpsSamples = std::exchange(fpsSamples_, 0);
    figures.rendered = std::exchange(rendered_, {});
    const StreamDataFeeder::Decoded decoded = feeder_->decoded();
    feeder_->clearDecoded();
    if (figures.fpsSamples == 0 || !player::logCategoryEnabled(player::kLogExtVideo))
        return;
    figures.decodedVideo = pipeline_ && videoCodec_ != kNoMedia;
    figures.videoStartTime = decoded.videoStartTime;
    figures.video = decoded.video;
    figures.audio = decoded.audio;
    figures.cpuSum = decoded.usage.cpuSum();
    figures.memorySum = decoded.usage.memorySum();
    figures.usageSamples = decoded.usage.count();
    figures.droppedFrames = uint32_t(droppedFrames_);
    figures.videoCodec = videoCodec_;
    figures.width = videoWidth();
    figures.height = videoHeight();
    figures.url = source_ ? resourceName_ : connectionUri_;
    player::writeLogMessage(player::kLogExtVideo, "%s", streamQualityLine(figures).c_str());
}

void NetStreamCore::releaseCurrentFrame()
{
    if (picture_)
        picture_->clear();
    if (pipeline_)
        presenter_->releaseCurrentFrame(*pipeline_);
}

void NetStreamCore::attachVideo(display::SObject* video)
{
    if (picture_ && picture_->video() == video)
        return;
    if (picture_) {
        // The object it showed in keeps nothing of the stream.
        if (display::SObject* previous = picture_->video())
            previous->makeAuxOwn().attachedVideo.reset();
        picture_.reset();
    }
    if (!video)
        return;
    picture_ = std::make_shared<StreamPicture>(*video);
    video->makeAuxOwn().attachedVideo = std::make_unique<display::VideoPictureAttachment>(picture_);
    if (presenter_->hasCurrentFrame())
        picture_->draw(presenter_->currentFrame());
}

void NetStreamCore::attachTexture(StreamTextureConsumer* consumer, StreamTextureConsumer** link)
{
    if (consumer == texture_)
        return;
    if (nativeTarget_ && nativeTarget_ == texture_)
        releaseNativePlayback(true);
    if (textureLink_)
        *textureLink_ = nullptr;
    texture_ = consumer;
    textureLink_ = consumer ? link : nullptr;
    texturePixels_.clear();
    textureFrameDue_ = false;
    textureRenderType_ = 0;
    if (textureLink_)
        *textureLink_ = consumer;
    // A texture attached to a playing stream hears of its frames with the next step.
    if (texture_ && presenter_->hasCurrentFrame()) {
        feedTexture(presenter_->currentFrame());
        presentation_->reportRenderState(accelerated());
    }
}

void NetStreamCore::reportVideoRenderState(display::SObject& video, bool accelerated)
{
    display::DisplayList* list = video.displayList();
    display::PlayerServices* services = list && list->player() ? &list->player()->services() : nullptr;
    // Only content of the runtime maker's own domain learns which codec decodes.
    std::string codec;
    const bool codecShown = services && services->videoCodecInfoShown() && pipeline_ && pipeline_->getCodecInfo(codec);
    if (diag::Telemetry* telemetry = connection_ ? connection_->telemetry() : nullptr) {
        if (codecShown)
            telemetry->sendValue(".rend.video.codec", codec.c_str());
        telemetry->sendValue(".rend.video.hwrender", accelerated);
    }
    if (services)
        services->videoRenderStateDue(&video, accelerated ? "accelerated" : "software", codecShown ? &codec : nullptr);
}

bool NetStreamCore::accelerated() const
{
    const int32_t path = pipelineEvents_->renderPath;
    return path == 2 || path == 3;
}

void NetStreamCore::tellTexture(uint32_t closes)
{
    if (texture_ && textureRenderType_ != 0) {
        texture_->streamRenderState(std::exchange(textureRenderType_, 0), textureColourSpace_);
        if (closes != closes_ || !attached_)
            return;
    }
    if (texture_ && std::exchange(textureFrameDue_, false))
        texture_->streamFrameReady();
}

void NetStreamCore::feedTexture(const FrameRecord& frame)
{
    if (!texture_)
        return;
    if (frame.bitmap && !frame.planes) {
        texture_->streamFrame(frame.bitmap->pixels, frame.bitmap->width, frame.bitmap->height, frame.bitmap->rowBytes);
        textureFrameDue_ = true;
        return;
    }
    if (!frame.planes || frame.planes->width() <= 0 || frame.planes->height() <= 0)
        return;
    const int32_t width = frame.planes->width(), height = frame.planes->height();
    texturePixels_.resize(size_t(width) * size_t(height) * 4);
    if (convertFrame(frame, texturePixels_.data(), width * 4)) {
        texture_->streamFrame(texturePixels_.data(), width, height, ptrdiff_t(width) * 4);
        textureFrameDue_ = true;
    }
}

void NetStreamCore::decodedVideoSize(int32_t& width, int32_t& height) const
{
    width = native_ ? nativeWidth_ : presenter_->width();
    height = native_ ? nativeHeight_ : presenter_->height();
}

void NetStreamCore::clearVideo()
{
    if (picture_)
        picture_->clear();
}

int32_t NetStreamCore::videoWidth() const
{
    if (native_)
        return nativeWidth_;
    return presenter_->width() != 0 ? presenter_->width() : videoWidth_;
}

int32_t NetStreamCore::videoHeight() const
{
    if (native_)
        return nativeHeight_;
    return presenter_->height() != 0 ? presenter_->height() : videoHeight_;
}

int32_t NetStreamCore::lastPresentedTime() const
{
    return presenter_->lastPresentedTime();
}

void NetStreamCore::decodingStep()
{
    const uint32_t closes = closes_;
    if (pipelineEvents_->failed.exchange(false)) {
        failPlayback();
        return;
    }
    // A codec the pipeline cannot change to: what it holds plays out, then it is made again.
    if (feeder_->rebuildRequested()) {
        feeder_->stop();
        const int32_t kinds = decodedKinds();
        if (!feeder_->endOfInputTold() && !rebuildDraining_) {
            pipeline_->endOfInput();
            rebuildDraining_ = true;
        }
        if ((pipelineEvents_->drained.load() & kinds) == kinds) {
            rebuildDraining_ = false;
            restartDecoding();
            return;
        }
    }
    FormatDetails reported;
    if (pipelineEvents_->takeReposition(reported)) {
        state_.syncTarget = playheadMs();
        state_.syncPending = true;
        details_.sampleRate = reported.sampleRate;
        details_.bytesPerSample = reported.bytesPerSample;
        details_.channels = reported.channels;
    }
    const bool endOfData = state_.serverStreamStopped || buffer_.inputEnded();
    if (state_.syncPending) {
        // The feeder chooses where the stream starts again; its pass runs here so that the
        // clock starts in this step.
        if (state_.syncTarget < 0)
            feeder_->pass();
        else
            feeder_->wake();
        const int32_t target = state_.syncTarget;
        if (target >= 0) {
            state_.playhead = target / 1000.0;
            if (!buffered() && !state_.paused) {
                // Without a buffer what comes shows at once: there is no clock to start.
                state_.syncTarget = -1;
                state_.syncPending = false;
            } else if (!state_.paused && (!buffer_.buffering() || endOfData)) {
                buffer_.startClock(target);
                state_.syncTarget = -1;
                state_.syncPending = false;
                openAudioChannel();
            }
        }
    } else if (buffered() && buffer_.buffering() && !endOfData) {
        // Ran dry: the clock stands where the stream stopped until the buffer is full again.
        closeAudioChannel();
        state_.syncTarget = int32_t(state_.playhead * 1000);
        state_.syncPending = true;
        growRecordedMinimum();
    }
    StreamStatsRecord stats;
    pipeline_->getStats(stats);
    droppedFrames_ = stats.droppedFrames;
    audioSamplesQueued_ = stats.audioSamplesQueued;
    videoSamplesQueued_ = stats.videoSamplesQueued;
    if (pipelineEvents_->releaseFrame.exchange(false)) {
        releaseCurrentFrame();
        presenter_->restart();
    }
    if (const uint8_t flags = picture_ ? picture_->displayFlags() : 0; flags != displayFlags_) {
        displayFlags_ = flags;
        format_.displayFlags = flags;
        pipeline_->setDisplayFlags(flags);
    }
    if (videoCodec_ != kNoMedia) {
        const bool newest = !buffered() && audioFormat_ == kNoMedia;
        const bool presented = presenter_->present(*pipeline_, playheadMs(), newest);
        state_.framesPresented += presented ? 1 : 0;
        presenter_->reportPendingRenderState(accelerated());
        sampleFrameRate(presented);
        if (presented) {
            rendered_.add(now(), uint32_t(presenter_->presentedBytes()));
            noteSeekReached(lastPresentedTime());
        }
    } else if (!state_.syncPending) {
        noteSeekReached(playheadMs());
    }
    if (std::exchange(seekComplete_.pending, false)) {
        const std::string target = std::to_string(seekComplete_.target);
        stepping_ = false;
        if (seekComplete_.step)
            postStatus("NetStream.Step.Complete", "status", "Step Complete" + target);
        else
            postStatus("NetStream.Seek.Complete", "status", "Seek Complete " + target);
        if (closes != closes_ || !attached_)
            return;
    }
    for (size_t i = 0, n = std::exchange(presentation_->sizes, {}).size(); i < n; ++i) {
        postStatus("NetStream.Video.DimensionChange", "status");
        if (closes != closes_ || !attached_)
            return;
    }
    tellTexture(closes);
}

void NetStreamCore::growRecordedMinimum()
{
    recordedMinimumBuffer_ = underruns_++ == 0 ? 5000 : 10000;
    if (std::max(bufferTime_, recordedMinimumBuffer_) != bufferTime_ && buffer_.recorded())
        setBufferTime(std::max(bufferTime_, recordedMinimumBuffer_));
}

void NetStreamCore::reportActive(bool active)
{
    if (active == activeReported_)
        return;
    activeReported_ = active;
    listener_.streamPlaying(active);
}

void NetStreamCore::playbackStep()
{
    reportActive(pipeline_ != nullptr && !state_.paused);
    const uint32_t closes = closes_;
    // Content up to version 14 hears nothing of a paused file's buffer until it plays again.
    const int32_t version = connection_ ? connection_->contentVersion() : 0;
    const bool quiet = version != 0 && version <= kLastQuietPausedFileVersion && state_.progressive && state_.paused;
    std::vector<BufferNotice> notices = quiet ? std::vector<BufferNotice>() : buffer_.runNotifications();
    for (const std::string& code : outgoing_.runNotifications())
        notices.push_back({code, {}});
    for (const BufferNotice& notice : notices) {
        postStatus(notice.code, "status", notice.description);
        if (closes != closes_ || !attached_)
            return;
    }
    if (direction_ != kPlaying)
        return;
    if (startRequested_ && readyToStart())
        startPlaying();
    // Pictures that come to a stream without a buffer after its sound alone need a pipeline now.
    else if (playing_ && !pipeline_ && !buffered() && decodesNow())
        startDecoding();
    if (closes != closes_ || !attached_ || direction_ != kPlaying)
        return;
    const bool decoding = pipeline_ != nullptr;
    if (decoding) {
        // The player's global volume may have changed since the last step.
        applyVolume(false);
        decodingStep();
        if (closes != closes_ || !attached_ || direction_ != kPlaying || !pipeline_)
            return;
    }
    // Unbuffered, what comes plays at once: there is nothing to synchronise.
    if (!decoding && playing_ && !buffered())
        state_.syncPending = false;
    if (!decoding && playing_ && buffered()) {
        // The clock runs while the buffer is not filling; it starts again where it stood.
        if (state_.syncPending && (!buffer_.buffering() || buffer_.inputEnded())) {
            int32_t target = state_.syncTarget;
            if (target < 0) {
                uint32_t earliest = StreamBuffer::kNoTime;
                std::lock_guard<std::recursive_mutex> guard(buffer_.lock());
                for (int32_t kind : {kAudio, kVideo, kData}) {
                    if (const media::StreamMessage* head = buffer_.peekHead(kind))
                        earliest = std::min(earliest, head->timestamp);
                }
                target = earliest == StreamBuffer::kNoTime ? int32_t(state_.playhead * 1000) : int32_t(earliest);
            }
            state_.playhead = target / 1000.0;
            buffer_.startClock(target);
            state_.syncPending = false;
            state_.syncTarget = -1;
        }
    }
    const int32_t horizon = playheadMs();
    // Media nothing decodes is played out on the clock, earliest first.
    const auto played = [this](StreamMessage* message) {
        std::atomic<int32_t>& fed = message->kind() == StreamMessage::Kind::kAudio ? state_.lastFedAudio : state_.lastFedVideo;
        fed = std::max(fed.load(), int32_t(message->timestamp));
        message->release();
    };
    if (playing_ && !buffered()) {
        const bool heard = connection_->decodesMedia() && !state_.paused;
        while (StreamMessage* message = held_.takeDue(kAudio, 0xffffffff)) {
            if (heard) {
                playUnbufferedSound(message);
            } else {
                playedAudio_ = int32_t(message->timestamp);
                playedAudioClock_ = now();
                played(message);
            }
        }
        // The pipeline's feeder takes the pictures when there is one.
        while (StreamMessage* message = decoding ? nullptr : held_.takeDue(kVideo, 0xffffffff))
            played(message);
    } else if (playing_ && !decoding && !state_.syncPending && horizon >= 0) {
        while (StreamMessage* message = buffer_.takeEarliestDue(uint32_t(horizon)))
            played(message);
    }
    for (int32_t i = 0; i < kDataMessagesPerStep && attached_ && closes == closes_ && direction_ == kPlaying; ++i) {
        if (!deliverDataMessage())
            break;
    }
    if (closes != closes_ || !attached_ || direction_ != kPlaying || !playing_)
        return;
    if (decoding) {
        // The playhead follows the clock, but never past what the pipeline was given.
        if (!state_.syncPending)
            state_.playhead = std::max(state_.playhead.load(), std::min(playheadMs(), state_.lastFed()) / 1000.0);
        const int32_t kinds = decodedKinds();
        const bool endOfData = state_.serverStreamStopped || buffer_.inputEnded();
        // The end is reached once the playhead is at the last video given, or the sound given has
        // played and its position stood for a second; before that the last frames are still due.
        const int32_t played = playedAudio_.load();
        const bool reachedEnd = (videoCodec_ != kNoMedia && state_.playhead * 1000 >= state_.lastFedVideo) ||
                                (audioFormat_ != kNoMedia && played >= state_.lastFedAudio &&
                                 !(now() - playedAudioClock_.load() <= 1000 && played - state_.lastFedAudio < 1001));
        if (!playCompleteHandled_ && reachedEnd && endOfData && buffer_.empty() && (pipelineEvents_->drained.load() & kinds) == kinds) {
            state_.playhead = std::max(state_.playhead.load(), state_.lastFed() / 1000.0);
            playCompleteHandled_ = true;
            state_.playCompleteSeen = true;
            deliverPlayComplete();
            return;
        }
        // The last of the sound was decoded but is still on its way out: it plays to its end.
        if (playCompleteHandled_ && audioChannel_ && audioChannel_->playedOut())
            closeAudioChannel();
        return;
    }
    state_.playhead = std::max(state_.playhead.load(), playheadMs() / 1000.0);
    if (!buffered())
        return;
    const bool endOfData = state_.serverStreamStopped || buffer_.inputEnded();
    const bool drained = buffer_.empty();
    if (drained && !endOfData && !buffer_.buffering() && !state_.syncPending) {
        // Ran dry: the stream waits for a longer buffer.
        growRecordedMinimum();
        buffer_.enterBuffering();
    } else if (drained && endOfData && !playCompleteHandled_) {
        playCompleteHandled_ = true;
        state_.playCompleteSeen = true;
        deliverPlayComplete();
    }
}

// --- what script reads ---

// A stream its connection's engine has let go of has no figures left to tell.
vm::Atom NetStreamCore::infoObject() const
{
    const StreamStatistics figures = attached_ ? statistics() : StreamStatistics {};
    vm::VMObject* info = toplevel_->objectClass()->newPlainInstance();
    for (size_t i = 0; i < figures.figures.size(); ++i)
        toplevel_->setPublicProperty(info->toAtom(), toplevel_->core()->internStringLatin1(kInfoFigureNames[i]), number(figures.figures[i]));
    return info->toAtom();
}

StreamStatistics NetStreamCore::statistics() const
{
    StreamStatistics statistics;
    auto& f = statistics.figures;
    const uint32_t time = now();
    {
        std::lock_guard<std::mutex> guard(statisticsLock_);
        f[0] = rates_[kAllRate].currentRate(time);
        f[1] = rates_[kAllRate].total();
        f[2] = rates_[kAllRate].averageRate(time);
        for (int32_t kind : {kAudioRate, kVideoRate, kDataRate}) {
            f[size_t(1 + kind * 2)] = rates_[size_t(kind)].currentRate(time);
            f[size_t(2 + kind * 2)] = rates_[size_t(kind)].total();
        }
    }
    f[9] = feeder_->decoded().rate.rate();
    f[10] = double(droppedFrames_);
    const bool inBuffer = buffered();
    const double ahead[2] = {double(std::max(0, state_.lastFedAudio - int32_t(state_.playhead * 1000))),
                             double(std::max(0, state_.lastFedVideo - int32_t(state_.playhead * 1000)))};
    const double queued[2] = {double(audioSamplesQueued_.load()), double(videoSamplesQueued_.load())};
    for (int32_t kind = 0; kind < 3; ++kind) {
        double bytes = 0, length = 0;
        if (direction_ == kPublishing) {
            bytes = outgoing_.kindBytes(kind);
            length = outgoing_.kindSpan(kind);
        } else {
            bytes = inBuffer ? buffer_.kindBytes(kind) : held_.bytes(kind);
            length = inBuffer ? buffer_.kindLength(kind) : held_.kindSpan(kind);
            if (kind < 2) {
                bytes += queued[kind];
                length += ahead[kind];
            } else if (heldPlayComplete_) {
                bytes += heldPlayComplete_->payloadSize();
            }
        }
        f[size_t(11 + kind)] = bytes;
        f[size_t(14 + kind)] = length / 1000;
    }
    if (!resourceName_.empty())
        statistics.resourceName = resourceName_;
    if (!connectionUri_.empty())
        statistics.uri = connectionUri_;
    statistics.isLive = !buffered() || !buffer_.recorded();
    return statistics;
}

std::vector<uint8_t> NetStreamCore::lastMessage(Message kind) const
{
    return kind == Message::kMetaData ? metaData_ : xmpData_;
}

void NetStreamCore::forgetResource()
{
    resourceName_.clear();
    metaData_.clear();
    xmpData_.clear();
}

bool NetStreamCore::flag(Flag which) const
{
    switch (which) {
    case Flag::kAudioSampleAccess:
        return audioSampleAccess_;
    case Flag::kVideoSampleAccess:
        return videoSampleAccess_;
    default:
        return flags_[size_t(which)];
    }
}

bool NetStreamCore::setFlag(Flag which, bool value)
{
    if (which == Flag::kHardwareDecoder && !hardwareChoiceOpen_)
        return false;
    if (which == Flag::kJitterBuffer)
        return true;
    flags_[size_t(which)] = value;
    flagsGiven_[size_t(which)] = true;
    return true;
}

} // namespace net::stream
