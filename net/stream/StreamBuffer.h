#pragma once

#include "net/stream/StreamStatistics.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace media {
class StreamMessage;
}

namespace net::stream {

class StreamAudioChannel;

// What the buffer reads of its stream's playback state. The stream writes it on the player's
// thread; the network thread reads the few flags its admission test needs.
struct PlaybackState {
    static constexpr int32_t kNoCodec = 2048;

    // Read by the network thread as messages arrive.
    std::atomic<bool> paused {false};
    // The stream holds incoming media back until its server starts it again.
    std::atomic<bool> pauseHold {false};
    std::atomic<bool> progressive {false};
    std::atomic<bool> appendedBytes {false};
    std::atomic<bool> playCompleteSeen {false};
    std::atomic<bool> syncPending {true};
    std::atomic<int32_t> syncTarget {-1};
    // Seconds.
    std::atomic<double> playhead {0};
    std::atomic<int32_t> lastFedAudio {0};
    std::atomic<int32_t> lastFedVideo {0};
    std::atomic<bool> audioDisabled {false};
    int32_t audioFormat = kNoCodec;
    uint32_t bufferTimeMax = 0;
    // A zero buffer time counts as a minimum one.
    bool forcedMinimumBuffer = false;
    std::atomic<bool> serverPlayStarted {false};
    // Frames shown since decoding last started.
    std::atomic<int32_t> framesPresented {0};
    // How far a play2 transition may feed, ms; -1: no limit.
    std::atomic<int32_t> transitionTarget {-1};
    // What was fed is kept behind the playhead for seeks and steps inside the buffer.
    std::atomic<bool> backBufferInUse {false};
    // Paused on the client only: the server goes on sending and the buffer keeps what comes.
    std::atomic<bool> pausingIntoBuffer {false};
    bool serverStreamStopped = false;

    // The current time the buffer measures from: the sync target while a sync is pending.
    int32_t currentMs() const { return syncPending ? syncTarget.load() : int32_t(playhead * 1000); }
    int32_t lastFed() const { return std::max(lastFedAudio.load(), lastFedVideo.load()); }
};

// A status notice the buffer raises: code and description, level "status".
struct BufferNotice {
    std::string code;
    std::string description;
};

// The media a stream has received but not yet played, per kind (audio, video, data, aggregate),
// the buffering state that decides when playback may start, the clock of a stream without audio
// output and the buffer's status notices. The network thread enqueues, the player thread takes.
class StreamBuffer {
public:
    using Clock = std::function<uint32_t()>;
    static constexpr uint32_t kNoTime = 0xffffffff;

    StreamBuffer(Clock clock, PlaybackState& state);
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // Admits the message to its kind queue or deletes it.
    void enqueue(media::StreamMessage* message, bool force = false);
    // Ends buffering once the buffer is ready (the message, when given, is the one just queued).
    void checkFull(const media::StreamMessage* message = nullptr);
    // A data message of a progressive source, appended without any test.
    void appendData(media::StreamMessage* message);
    media::StreamMessage* popHead(int32_t kind);
    // The earliest audio or video message stamped at or before t, taken; null when none is due.
    media::StreamMessage* takeEarliestDue(uint32_t t);
    const media::StreamMessage* peekHead(int32_t kind) const;
    // The message queued behind the head; null when there is none.
    const media::StreamMessage* peekSecond(int32_t kind) const;
    void reset(bool flushNotice, bool keepPosition);
    // From the earlier of the oldest message and the playhead to the later of the newest message
    // and the newest already played, in ms; without the clock only the queued messages count.
    uint32_t bufferLength(bool useClock) const;
    double kindBytes(int32_t kind) const;
    double kindLength(int32_t kind) const;
    uint32_t lastTimestamp() const;
    void setBufferTime(uint32_t ms);
    uint32_t bufferTime() const;
    void setSeekNotify(int32_t t);
    void markInputEnded();
    // Input comes again after it had ended.
    void resumeInput();
    // The buffer ran dry while playing.
    void enterBuffering();
    // The stream clock in ms: the playhead until the clock runs; then, with sound, the sound the
    // audio channel has sounded (the player's clock from the last reading without a channel, and
    // past the end of the sound); without sound, the player's clock from its base.
    int32_t currentTime(const StreamAudioChannel* channel);
    // The channel's pull gave `frames` more at the channel's rate, the first of them at `played` on
    // the pipeline's time (0: not known): the clock follows the pipeline when the two drift apart.
    void audioPulled(int32_t frames, int32_t played, StreamAudioChannel& channel);
    // The player's clock, ms.
    uint32_t now() const { return clock_(); }
    // Starts the clock at `timestamp` now.
    void startClock(int32_t timestamp);
    bool clockRunning() const;
    // How often the clock of a stream beyond its bufferTimeMax gains a millisecond: 0 for never.
    int32_t catchUpRate() const;
    // At most every 100 ms: the pending notices, in the order they go out. Play start and stop
    // are also marked in the playback state.
    std::vector<BufferNotice> runNotifications();

    bool buffering() const;
    bool inputEnded() const;
    void setRecorded(bool recorded);
    bool recorded() const;
    void setPendingPlayStop(bool pending);
    int32_t lastReceiveTime() const;
    void setLastReceiveTime(int32_t t);
    void setLastVideoTime(int32_t t);
    void setWaitForKeyframe(bool wait);
    void setServerPauseSent(bool sent);
    bool serverPauseSent() const;
    int32_t takeSuppressedPauseNotice();
    // The server's own pause notice that one of the stream's pauses brings is not told again.
    void suppressPauseNotice();
    // "NetStream.Pause.Notify" at the next notification run.
    void setPauseNotify();
    // "NetStream.Unpause.Notify" at the next notification run, with the play start when asked.
    void setUnpauseNotify(bool playStart);
    // A resume that kept what is buffered: what the server sends again up to `time` (the
    // newest received) is dropped until it passes it.
    void setResumeFloor(int32_t time);
    bool empty() const;

    // --- the back buffer, kept while in use (PlaybackState::backBufferInUse) ---
    // How far behind the playhead it reaches, ms.
    void setBackBufferTime(int32_t ms);
    // A copy of the message just fed to decoding joins the back buffer, which is trimmed.
    void recordPlayed(const media::StreamMessage& message);
    // Puts the forward buffer back at t from what both buffers hold: video from the keyframe at
    // or before t (after its AVC configuration), audio and data from t; false, and nothing
    // changed, when t is outside what is held.
    bool seekInBuffer(int32_t t);
    // The time the back buffer spans up to the current time, ms; 0 when it is empty.
    double backBufferLength() const;
    // The most messages of one kind it holds.
    uint32_t backBufferCount() const;
    // The time of its first video message, else of its first audio one; -1 when it has neither.
    int64_t backBufferHeadTime() const;
    // The presentation time `frames` frames from `reference` (video, or audio when `video` is
    // false) over both buffers; -1 when there are not that many.
    int32_t stepTarget(int32_t frames, int32_t reference, bool video) const;
    // "NetStream.Step.Notify" at the next notification run, with the play start.
    void setStepNotify();

    // The lock of the queues; whoever also takes the held-message lock takes that one first.
    std::recursive_mutex& lock() const { return lock_; }

private:
    using Queue = std::deque<media::StreamMessage*>;

    bool readyLocked(const media::StreamMessage* message) const;
    void checkFullLocked(const media::StreamMessage* message);
    uint32_t bufferLengthLocked(bool useClock) const;
    void clearQueues();
    void clearBackBuffer();
    // Trimming: what falls out of the back buffer before `time` (or all of a kind), keeping the
    // newest configurations and metadata.
    void dropVideoBefore(size_t count);
    void dropAudioAndDataBefore(uint32_t time);
    void trimAudioAndDataByTime(int32_t reference, uint32_t messageTime);
    void dropBackHeads(int32_t kind, const std::function<bool(const std::deque<media::StreamMessage*>&)>& more);

    mutable std::recursive_mutex lock_;
    Clock clock_;
    PlaybackState& state_;
    std::array<Queue, 4> forward_;
    std::array<Queue, 4> back_;
    // The newest AVC configuration and onMetaData trimmed from the back buffer.
    media::StreamMessage* keptAvcConfig_ = nullptr;
    media::StreamMessage* keptMetadata_ = nullptr;
    int32_t backBufferTime_ = 3000;
    bool pendingStepNotify_ = false;
    bool serverPauseSent_ = false;
    bool fullReported_ = false;
    int32_t suppressedPauseNotices_ = 0;
    bool audioGate_ = false;
    int32_t lastReceiveTime_ = -1;
    int32_t lastVideoTime_ = -1;
    int32_t resumeFloor_ = -1;
    bool pendingPauseNotify_ = false;
    bool pendingUnpauseNotify_ = false;
    bool pendingPlayStart_ = false;
    bool pendingPlayStop_ = false;
    bool pendingSeekNotify_ = false;
    int32_t seekNotifyTime_ = 0;
    bool recorded_ = false;
    bool buffering_ = true;
    bool inputEnded_ = false;
    bool flushPending_ = false;
    bool waitForKeyframe_ = true;
    uint32_t emptyTime_ = kNoTime;
    uint32_t fullTime_ = kNoTime;
    uint32_t bufferTime_ = 0;
    int32_t lastNotificationTick_ = 0;
    int32_t clockBase_ = -1;
    // The clock's timestamp, and the sound pulled since the clock started.
    AudioClock anchor_;
    // The clock's last reading from the sound, and its tick.
    double lastAudioClock_ = 0;
    uint32_t lastAudioClockTick_ = 0;
    bool ranOnPastSound_ = false;
    int32_t lastCatchUpTick_ = 0;
};

} // namespace net::stream
