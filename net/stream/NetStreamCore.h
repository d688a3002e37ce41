#pragma once

#include "legacy/StreamConsumerList.h"
#include "net/StreamEngine.h"
#include "net/stream/CapturedSound.h"
#include "net/stream/MediaComponent.h"
#include "net/stream/OutgoingMessageQueue.h"
#include "net/stream/SampleQueues.h"
#include "net/stream/StreamBuffer.h"
#include "net/stream/StreamQualityLine.h"
#include "net/stream/StreamStatistics.h"
#include "net/stream/sources/AppendedBytesReader.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace diag {
class Telemetry;
}

namespace media {
class StreamAudioPlayer;
class StreamMessage;
}

namespace vm {
class AtomList;
class Toplevel;
}

namespace net {
class ProgressiveStreamSource;
}

namespace net::rtmp {
class ChunkStream;
class ChunkWriter;
class StreamMessageQueue;
}

namespace net::stream {

class NetStreamCore;

// What a stream needs of the connection it rides on. Calls come on the player's thread.
class StreamConnection {
public:
    virtual ~StreamConnection() = default;
    // The player's clock in milliseconds.
    virtual uint32_t now() const = 0;
    virtual vm::Toplevel* toplevel() const = 0;
    virtual uint32_t objectEncoding() const = 0;
    // The transport's writer; null while there is none.
    virtual rtmp::ChunkWriter* writer() = 0;
    virtual void wakeTransport() = 0;
    // A call with a responder gets a transaction id of the connection's; the answer finds it again.
    virtual int32_t registerCall(vm::Atom responder) = 0;
    virtual bool takeCall(int32_t transaction, vm::Atom& responder) = 0;
    virtual void respond(vm::Atom responder, bool isStatus, vm::Atom value) = 0;
    // Whether the responder has a handler for a status (isStatus) or a result.
    virtual bool responderHandles(vm::Atom, bool) { return true; }
    // A command on the connection's own channel, for the stream of the id (0: the connection).
    virtual void sendConnectionCommand(const std::vector<uint8_t>& values, uint32_t streamId) = 0;
    // The stream's id became known (or changed): messages of that id are routed to it.
    virtual void streamIdChanged() = 0;
    virtual std::string connectionUri() const = 0;
    // The version of the content that connected (0 when unknown).
    virtual int32_t contentVersion() const = 0;
    // The stream goes: nothing of the connection's refers to it any more.
    virtual void removeStream(NetStreamCore& stream) = 0;
    // A stream moved here from another connection joins this one's streams.
    virtual void linkStream(NetStreamCore& stream) { (void)stream; }
    // The session the stream's receiving is timed in, when one is connected.
    virtual diag::Telemetry* telemetry() const { return nullptr; }
    // False where the streams only keep time and deliver their data: their media is released
    // unplayed instead of decoded.
    virtual bool decodesMedia() const { return true; }
    // A connection made without a server: its streams play URLs and files themselves.
    virtual bool serverless() const { return false; }
    // The capability bits the server reported when it accepted the connection.
    virtual int32_t serverCapabilities() const { return 0; }
};

class MediaComponent;
class StreamAudioChannel;
class StreamPicture;
class StreamDataFeeder;
class StreamVideoSink;
class VideoPresenter;

// The engine of one script NetStream over a server connection: its commands, the channels it sends
// on, the buffers of what it receives, the step that plays it on time and the status events and
// data messages it raises. The network thread hands it messages (`receive`, `receiveEvent`); all
// the rest runs on the player's thread.
class NetStreamCore final : public StreamPeer,
                            private StreamDownloadSink,
                            private AppendedBytesSink,
                            private legacy::StreamConsumer,
                            private NativePlaybackEvents {
public:
    enum Direction : uint32_t { kIdle = 0, kPublishing = 1, kPlaying = 2 };
    static constexpr uint32_t kMaxPauseBufferTime = 600000;
    static constexpr int32_t kBackBufferTime = 3000;
    static constexpr uint32_t kRecordedMinimumBuffer = 2000;
    static constexpr uint32_t kAudioReliable = 2;

    NetStreamCore(StreamConnection& connection, StreamListener& listener);
    ~NetStreamCore() override;
    NetStreamCore(const NetStreamCore&) = delete;
    NetStreamCore& operator=(const NetStreamCore&) = delete;

    // --- StreamPeer ---
    vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) override;
    bool hasConnection() const override { return attached_; }
    // Played with a null name on a connection without a server: script appends the FLV bytes.
    bool generatesData() const override { return attached_ && state_.appendedBytes; }
    void appendBytes(std::vector<uint8_t> bytes) override;
    void appendBytesAction(AppendAction action) override;
    void dispose() override;
    StreamStatistics statistics() const override;
    std::vector<uint8_t> lastMessage(Message kind) const override;
    void forgetResource() override;
    std::optional<std::array<double, 19>> multicastStatistics() const override { return std::nullopt; }
    std::optional<media::SoundXform> soundTransform() const override { return transform_; }
    void setSoundTransform(const media::SoundXform& transform) override;
    bool flag(Flag which) const override;
    bool setFlag(Flag which, bool value) override;
    // Script set the flag: until then sound's reliability is unsettled.
    bool flagGiven(Flag which) const { return flagsGiven_[size_t(which)]; }
    bool publishesPeerToPeer() const override { return false; }
    std::optional<double> multicastSetting(int32_t) const override { return std::nullopt; }
    void setMulticastSetting(int32_t, double) override {}
    void markPreloading() override { metadataPreload_ = true; }
    void attachVideo(display::SObject* video) override;
    void attachCamera(legacy::LegacyCamera* camera) override;
    // An attached microphone's packets, on its capture thread: they wait for the player's thread,
    // which stamps and sends them.
    bool sendsAudio() const override { return sendsSound_.load(); }
    bool sendAudio(media::StreamMessage* message) override;
    void attachTexture(StreamTextureConsumer* consumer, StreamTextureConsumer** link) override;
    void attachStageVideo(NativePlaybackTarget* video, NativePlaybackTarget** link) override;
    void decodedVideoSize(int32_t& width, int32_t& height) const override;
    void clearVideo() override;

    // --- the connection's side ---
    uint32_t streamId() const override { return streamId_.load(); }
    // A message of this stream from the network thread; the stream owns it from here.
    void receive(media::StreamMessage* message);
    // A user control event of this stream from the network thread (stream begin, EOF, dry, recorded ...).
    void receiveEvent(uint16_t event, uint32_t value);
    // The transport came up or changed: the stream's channels join its writer.
    void bindChannels();
    // The transport goes: the channels leave its writer, which is not asked for them again.
    void unbindChannels();
    // The connection closed: nothing is sent any more, and the script side is told at `notifyClosed`.
    void detach();
    // Tells the script side that the connection took the stream with it; the peer may go at once.
    void notifyClosed() { listener_.streamClosed(); }
    // The stream leaves its connection for `next` (both carry server streams): its channels leave
    // the old writer for new ones of next's, and it waits for next's server to name it. Nothing
    // goes to the old server, whose stream lives on until that connection closes.
    void moveTo(StreamConnection& next);
    // The connection object itself goes first.
    void forgetConnection() { connection_ = nullptr; }
    // The frame's work: the server's commands and events, then the playback step.
    void service();

    // --- what the step and its tests read ---
    Direction direction() const { return direction_; }
    double playhead() const { return state_.playhead; }
    uint32_t bufferTime() const { return bufferTime_; }
    uint32_t pipelineBufferLength() const { return pipelineBufferLength_; }
    uint32_t recordedMinimumBuffer() const { return recordedMinimumBuffer_; }
    // How many times the server was told the buffer length.
    int32_t bufferLengthEventsSent() const { return bufferLengthEventsSent_; }
    int32_t videoWidth() const;
    int32_t videoHeight() const;
    // The pipeline the stream decodes through; null while it has none.
    MediaComponent* pipeline() const { return pipeline_; }
    // Frames shown since the stream last started decoding, and the time of the last one (-1: none).
    int32_t framesPresented() const { return state_.framesPresented; }
    int32_t lastPresentedTime() const;
    // Where the mixer pulls the stream's decoded audio: bytes written, nothing while paused,
    // re-synchronising, without a pipeline or before `minimum` bytes are decoded (PcmRequest).
    int32_t pullAudio(StreamAudioChannel& channel, uint8_t* buffer, int32_t bytes, int32_t minimum);
    // The pipeline's position of the audio last pulled (-1: none).
    int32_t playedAudioPosition() const { return playedAudio_.load(); }
    int32_t streamClock();
    uint32_t bufferLength() const;
    // Camera frames this stream was not sent while it published.
    int32_t skippedVideoFrames() const { return skippedVideoFrames_; }
    const PlaybackState& state() const { return state_; }
    StreamBuffer& buffer() { return buffer_; }
    HeldMessageQueue& held() { return held_; }
    OutgoingMessageQueue& outgoing() { return outgoing_; }
    // The buffer time change: buffered and unbuffered reception, and the server told.
    void setBufferTime(uint32_t ms);
    // Asks the server to start or stop sending the stream ("startTransmit", "stopTransmit"), when
    // that changes what it was last asked.
    void transmit(bool on);
    // The pipeline's buffer ahead for a stream buffer time.
    static uint32_t pipelineBufferFor(uint32_t bufferTime);
    // The platform's media player takes the URL (up to any '?'): a playlist or an MPEG-4 file.
    static bool playsNatively(const std::string& url);
    // The platform's media player plays the stream.
    bool playingNatively() const { return native_ != nullptr; }

private:
    class Channel;
    class SourceEngine;
    class PipelineEvents;
    class Presentation;
    // The frame to the attached texture, as 32-bit pixels.
    void feedTexture(const FrameRecord& frame);
    // The decoder's render path is a hardware one.
    bool accelerated() const;
    // The video object's "renderState" goes out with the frame's events, and telemetry hears it.
    void reportVideoRenderState(display::SObject& video, bool accelerated);
    // The texture's events the step left due, until a handler closes the stream.
    void tellTexture(uint32_t closes);
    struct StreamClock {
        int32_t base = -1;
        int32_t baseTick = 0;
        int32_t first = -1;
        int32_t start = -1;
    };

    // --- the camera's side ---
    bool sendsVideo() override;
    void sendVideo(media::StreamMessage* message, int32_t codecId) override;
    void skipFrame() override;
    // The microphone's packets that waited, stamped on the stream's clock at the time of their
    // capture and sent as the stream's sound.
    void sendWaitingSound();
    // A message of the kind (audio, video, data) on its channel: through the outgoing queue when
    // asked and the queue is set up to take it, else straight on the channel.
    void sendToPeers(media::StreamMessage* message, int32_t kind, bool viaQueue);

    uint32_t now() const;
    void wake();
    vm::Atom streamCommand(const vm::Atom* arguments, int32_t count);
    bool seekOrPause(const std::string& name, std::vector<vm::Atom>& values);
    bool pauseServerStream(std::vector<vm::Atom>& values);
    // The command of the name with the call's responder and its values from `first` on.
    void sendCall(const std::string& name, const std::vector<vm::Atom>& values, size_t first);
    void sendPauseCommand(const char* name, int32_t transaction, bool paused, int32_t time);
    // "pauseRaw": the client pauses while the server may go on sending; at is the stream's time.
    void sendPauseRaw(const std::vector<vm::Atom>& values, bool paused, int32_t at);
    // A recorded stream paused into its buffer has its server pause for real, from the newest
    // received on.
    void sendPause(bool force = false);
    // Each service: a stream paused into its buffer that holds enough has its server pause.
    void pauseTick();
    // A seek or resume of a stream that is not playing starts it.
    void startFromIdle();
    // The clock stands at `at` while paused and starts from there again.
    void holdStill(bool paused, int32_t at);
    // A server stream whose server seeks inside what the client holds (capability 0x40) and whose
    // script allows it (inBufferSeek) seeks and steps in its own buffers.
    bool inBufferSeekAllowed() const;
    // The seek served from the stream's buffers when the offset is in them; false otherwise.
    bool seekInOwnBuffer(int32_t offset, const std::vector<vm::Atom>& values);
    // Puts the buffers at ms and tells the server where the client stands ("seekRaw" with the
    // call's values); false when the buffers do not hold ms.
    bool inBufferSeek(int32_t ms, const std::vector<vm::Atom>& values, bool forward, bool step);
    // The step command: frames pictures on (or back) inside the buffers.
    void stepFrames(std::vector<vm::Atom> values);
    // A seek or step whose target the stream reached is told at this step.
    void noteSeekReached(int32_t time);
    // Without a server the stream seeks and pauses in what it has itself.
    void seekLocal(const std::vector<vm::Atom>& values);
    void pauseLocal(const std::vector<vm::Atom>& values);
    // From content version 12 on: "NetStream.SeekStart.Notify" with the offset.
    void seekStartNotify(double ms);
    void clearSeekState();
    bool play(std::vector<vm::Atom>& values);
    // Play on a connection without a server: the URL's download through a progressive source.
    bool playProgressive(std::vector<vm::Atom>& values);
    void releaseSource();
    // A stage video or video texture shows the stream and the platform plays the URL for it.
    bool playNatively(const std::string& name);
    // The platform's player stops and goes; muted (its target or the stream is going), it goes
    // without stopping.
    void releaseNativePlayback(bool muted);
    // {code: "NetStream.Play.Complete", level: "status"}, as onPlayStatus hears it.
    vm::Atom playCompleteInfo() const;
    // The data ahead of the media was all delivered: the client hears the play complete and the
    // stream's source reads on as it plays.
    void endPreload();
    void nativeStatus(const char* code, const char* level) override;
    void nativePlayStatus() override;
    void nativeVideoSize(int32_t width, int32_t height) override;
    void downloaded(const uint8_t* bytes, int64_t count, int64_t announcedTotal) override;
    void appendedMessage(media::StreamMessage* message) override { receive(message); }
    void seekPoint(double seconds, double position) override;
    void inputResumed() override;
    void inputEnded() override;
    bool play2(std::vector<vm::Atom>& values);
    bool publish(std::vector<vm::Atom>& values);
    void close(bool deleting);
    void resetPipeline();
    void applyBufferTime(uint32_t ms, bool force);
    void send(const vm::Atom* arguments, int32_t count);
    void setClockBase(int32_t base);
    // A command message of the values on the data channel.
    void sendCommand(const std::vector<uint8_t>& values);
    void sendOnChannel(int32_t kind, media::StreamMessage* message);
    void adoptOrphans();
    void receiveAggregate(const media::StreamMessage& aggregate);
    void sendBufferLength();
    void handleCommand(media::StreamMessage& message);
    void handleEvent(uint16_t event, uint32_t value);
    void onStreamBegin(bool begin);
    void postStatus(const std::string& code, const std::string& level, const std::string& description = {});
    void postInfo(vm::Atom info);
    void playbackStep();
    // Tells the listener when the stream starts or stops playing actively, once per change.
    void reportActive(bool active);
    bool readyToStart();
    // Whether the stream plays through a pipeline now: buffered, or with held pictures.
    bool decodesNow() const;
    void startPlaying();
    // The probe, the pipeline for the codecs found and its feeder; false while nothing to decode is queued.
    bool startDecoding();
    // The stream stops: "NetStream.Play.Failed" then "NetStream.Play.Stop".
    void failPlayback();
    // The feeder stopped, the audio and sound channels closed, the shown frame given back and the
    // pipeline gone.
    void releasePipeline();
    // The shown frame goes back to the pipeline and the attached object shows nothing.
    void releaseCurrentFrame();
    // Decoding starts again from what is buffered when the stream is next ready.
    void restartDecoding();
    // The stream's volume scaled by the player's global one, in percent.
    int32_t volumeToApply() const;
    // The volume to apply goes to the pipeline when it changed, or always when forced.
    void applyVolume(bool force);
    void openAudioChannel();
    void closeAudioChannel();
    // Unbuffered, sound goes to the stream's sound channel as it comes, past any pipeline.
    void playUnbufferedSound(media::StreamMessage* message);
    // The decoding half of the step: the pipeline's requests, re-synchronisation, presentation, the end.
    void decodingStep();
    // The kinds the pipeline decodes and reports drained: 1 sound, 2 pictures.
    int32_t decodedKinds() const
    {
        return (format_.audioFormat != PlaybackState::kNoCodec ? 1 : 0) | (videoCodec_ != PlaybackState::kNoCodec ? 2 : 0);
    }
    // The stream ran dry: a recorded stream buffers longer from now on.
    void growRecordedMinimum();
    // The current frame rate, from the player's clock at the last 16 frames shown; summed for the
    // quality line while its log is on.
    void sampleFrameRate(bool newFrame);
    // The line that sums up how the stream played, to the player's log when that is on.
    void writeQualityLine();
    uint32_t bufferedDuration() const;
    int32_t playheadMs();
    // Takes the next due data message when there is one and delivers it; false when none was due.
    bool deliverDataMessage();
    void dispatchDataMessage(media::StreamMessage& message);
    // The end of the stream: the server's held play complete, or a file's own.
    void deliverPlayComplete();
    // onPlayStatus's play complete from the engine, also as the data event at the time; content
    // older than version 12 hears neither.
    void notifyPlayComplete(double seconds);
    bool buffered() const { return buffered_.load(); }
    vm::Atom number(double value) const;
    // The info command's object: a plain object of the twenty statistics figures by name.
    vm::Atom infoObject() const;

    StreamConnection* connection_;
    bool attached_ = true;
    StreamListener& listener_;
    vm::Toplevel* toplevel_ = nullptr;
    // The connection's clock as last read, for the queues once the connection is gone. The mixer's
    // pull reads the clock on the output's thread too.
    mutable std::atomic<uint32_t> lastNow_ {0};
    std::atomic<uint32_t> streamId_ {0};
    Direction direction_ = kIdle;
    PlaybackState state_;
    StreamBuffer buffer_;
    HeldMessageQueue held_;
    OutgoingMessageQueue outgoing_;
    std::unique_ptr<Channel> channels_[3];
    std::vector<std::pair<int32_t, media::StreamMessage*>> orphans_;
    rtmp::ChunkStream* outgoingBound_[2] = {nullptr, nullptr};
    rtmp::ChunkWriter* outgoingWriter_ = nullptr;
    // What the stream received, by player-clock time: all messages, then audio, video and data.
    // The network thread counts, script reads.
    enum Rate : int32_t { kAllRate = 0, kAudioRate = 1, kVideoRate = 2, kDataRate = 3 };
    mutable std::mutex statisticsLock_;
    std::array<ByteRateRing, 4> rates_;
    void countMessageBytes(const media::StreamMessage& message);
    void markBufferEvent(ByteRateRing::Mark mark);
    StreamClock clock_;
    std::mutex incomingLock_;
    std::deque<std::pair<uint16_t, uint32_t>> events_;
    std::deque<media::StreamMessage*> commands_;
    std::atomic<bool> buffered_ {false};
    std::optional<media::SoundXform> transform_;
    // The volume the pipeline plays at, in percent.
    int32_t appliedVolume_ = 100;
    std::string resourceName_;
    std::string connectionUri_;
    std::vector<uint8_t> metaData_;
    std::vector<uint8_t> xmpData_;
    media::StreamMessage* heldPlayComplete_ = nullptr;
    uint32_t bufferTime_ = 0;
    uint32_t maxPauseBufferTime_ = kMaxPauseBufferTime;
    int32_t backBufferTime_ = kBackBufferTime;
    uint32_t recordedMinimumBuffer_ = kRecordedMinimumBuffer;
    int32_t underruns_ = 0;
    uint32_t pipelineBufferLength_ = 0;
    double timeBase_ = 0;
    int32_t videoCodec_ = PlaybackState::kNoCodec;
    int32_t audioFormat_ = PlaybackState::kNoCodec;
    int32_t videoWidth_ = 0;
    int32_t videoHeight_ = 0;
    double frameRate_ = 0;
    std::array<bool, 8> flags_ {};
    std::array<bool, 8> flagsGiven_ {};
    bool playIssued_ = false;
    bool closeDeferred_ = false;
    // The camera published, which clears the word when it goes first.
    intptr_t cameraLink_ = 0;
    // The time of the last camera frame sent, and whether receivers were told its codec.
    uint32_t lastVideoTime_ = 0;
    bool videoStarted_ = false;
    int32_t skippedVideoFrames_ = 0;
    CapturedSound waitingSound_;
    // Read on the capture thread: the stream publishes and has its sound channel.
    std::atomic<bool> sendsSound_ {false};
    uint32_t lastAudioTime_ = 0;
    bool statusDispatching_ = false;
    bool startRequested_ = false;
    bool playing_ = false;
    bool playCompleteHandled_ = false;
    // The last value the listener heard from reportActive.
    bool activeReported_ = false;
    bool inBufferSeek_ = false;
    // The server was asked to stop sending.
    bool notTransmitting_ = false;
    // A pause emptied the buffer: the resume synchronises from what the server sends.
    bool bufferResetByPause_ = false;
    // The next resume keeps the buffered position and tells the newest received.
    bool resumePositionPending_ = false;
    // The time an in-buffer seek or step goes to until the stream gets there; -1: none.
    int32_t seekTarget_ = -1;
    bool stepping_ = false;
    struct SeekComplete {
        bool pending = false;
        bool step = false;
        int32_t target = -1;
    } seekComplete_;
    bool metadataPreload_ = false;
    bool hardwareChoiceOpen_ = true;
    bool receiveAudio_ = true;
    bool receiveVideo_ = true;
    bool audioSampleAccess_ = false;
    bool videoSampleAccess_ = false;
    int32_t bufferLengthEventsSent_ = 0;
    std::unique_ptr<SourceEngine> sourceEngine_;
    std::unique_ptr<ProgressiveStreamSource> source_;
    uint32_t sourcesReleased_ = 0;
    // A source let go of by a handler of its own report, kept until the report returns.
    bool sourceReporting_ = false;
    std::unique_ptr<SourceEngine> retiredEngine_;
    std::unique_ptr<ProgressiveStreamSource> retiredSource_;
    std::unique_ptr<AppendedBytesReader> appended_;
    bool downloadRefused_ = false;
    // Local seeks since the last service: more than ten fail.
    int32_t localSeeks_ = 0;
    static constexpr int32_t kLocalSeeksPerService = 10;
    // The seek point of an appended-bytes seek, told at the next service (-1: none).
    double appendedSeekPoint_ = -1;
    // From this version on a null name starts appended-bytes mode.
    static constexpr int32_t kFirstAppendedBytesVersion = 10;
    // From this version on a local pause and un-pause are told to script.
    static constexpr int32_t kFirstLocalPauseNoticeVersion = 12;
    // Unbuffered sound that has not moved on for this long no longer holds back the data.
    static constexpr uint32_t kStalledSoundMs = 500;
    // Up to this version a paused file's buffer events wait for the resume.
    static constexpr int32_t kLastQuietPausedFileVersion = 14;
    // From this version on the end of a file is told to script as a play complete.
    static constexpr int32_t kFirstPlayCompleteVersion = 12;
    // Bumped by every close: a handler that closed the stream ends the work of the step that called it.
    uint32_t closes_ = 0;

    // Decoding. The pipeline lock is taken before the queue locks; the audio pull takes it alone.
    std::recursive_mutex pipelineLock_;
    MediaComponent* pipeline_ = nullptr;
    StreamFormat format_;
    FormatDetails details_;
    std::unique_ptr<PipelineEvents> pipelineEvents_;
    std::unique_ptr<Presentation> presentation_;
    std::unique_ptr<VideoPresenter> presenter_;
    std::unique_ptr<StreamVideoSink> videoSink_;
    std::unique_ptr<StreamDataFeeder> feeder_;
    std::unique_ptr<StreamAudioChannel> audioChannel_;
    std::unique_ptr<media::StreamAudioPlayer> soundChannel_;
    // What the attached video object shows; null without one.
    std::shared_ptr<StreamPicture> picture_;
    // The video texture fed each presented frame, converted into the buffer; null without one.
    StreamTextureConsumer* texture_ = nullptr;
    StreamTextureConsumer** textureLink_ = nullptr;
    std::vector<uint8_t> texturePixels_;
    // What the texture hears after the step: a frame came, how frames are decoded (type 0: no news).
    bool textureFrameDue_ = false;
    int32_t textureRenderType_ = 0;
    int32_t textureColourSpace_ = 5;
    // The stage video the stream shows on; it clears the link when it lets go.
    NativePlaybackTarget* stageVideo_ = nullptr;
    NativePlaybackTarget** stageVideoLink_ = nullptr;
    // The platform's player while it plays the stream, and the target that made it. A player whose
    // report is running when it is let go waits for the next service.
    std::unique_ptr<NativePlayback> native_;
    NativePlaybackTarget* nativeTarget_ = nullptr;
    std::vector<std::unique_ptr<NativePlayback>> retiredNative_;
    int32_t nativeReports_ = 0;
    int32_t nativeWidth_ = 0;
    int32_t nativeHeight_ = 0;
    uint8_t displayFlags_ = 0;
    std::atomic<int32_t> playedAudio_ {-1};
    std::atomic<uint32_t> playedAudioClock_ {0};
    int32_t droppedFrames_ = 0;
    // The pipeline's queues as the last step found them.
    std::atomic<int32_t> audioSamplesQueued_ {0};
    std::atomic<int32_t> videoSamplesQueued_ {0};
    uint32_t decodedFrames_ = 0;
    std::array<uint32_t, 16> frameClock_ {};
    uint32_t frameClockLow_ = 0;
    uint32_t frameClockHigh_ = 0;
    double currentFps_ = 0;
    double fpsSum_ = 0;
    int32_t fpsSamples_ = 0;
    // The frames shown, by their coded size, for the quality line.
    DecodeWindow rendered_;
    bool playCompletePending_ = false;
    bool rebuildDraining_ = false;
};

} // namespace net::stream
