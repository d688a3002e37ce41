#pragma once

// The samples a stream hands to decoding and the queues that hold them on the way: the input
// queue in front of a decoder, the replay copy kept for a re-created platform decoder, and the
// per-kind queues of messages received while the stream runs without a buffer.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace media {
class StreamMessage;
}

namespace net::stream {

// One audio or video sample for a decoder: a view into the payload of the message it keeps alive,
// or into a buffer of its own (audio the engine builds itself, format-change markers without any).
class StreamSample {
public:
    enum Kind : int32_t { kAudio = 8, kVideo = 9, kAudioMarker = 10, kAudioFormatChange = 11, kVideoFormatChange = 12 };
    enum FrameType : int32_t { kNoFrameType = 0, kKeyframe = 1, kInterFrame = 2, kDisposableFrame = 3, kConfiguration = 4 };

    // Takes over the caller's reference to an audio or video message; null for a video info or
    // command frame, which never becomes a sample (the message is then left to the caller).
    static StreamSample* wrap(media::StreamMessage* message);
    // A sample of the kind with its own copy of the bytes (none for markers).
    static StreamSample* make(int32_t kind, int32_t decodeTime, int32_t frameType, const uint8_t* bytes, int32_t length);

    void addRef() { count_.fetch_add(1); }
    void release();
    // The decode time, plus the signed 24-bit composition offset of an AVC video message.
    int32_t presentationTime() const;

    int32_t kind = kAudio;
    int32_t decodeTime = 0;
    int32_t length = 0;
    int32_t frameType = kNoFrameType;
    const uint8_t* payload = nullptr;
    // Bytes before the codec data: the tag body's codec header.
    uint8_t headerLength = 0;
    media::StreamMessage* message = nullptr;

private:
    StreamSample() = default;
    ~StreamSample();

    std::unique_ptr<uint8_t[]> own_;
    std::atomic<int32_t> count_ {1};
};

// The queue in front of one decoder, oldest first. The pushing side hands its reference over;
// taking hands the queue's on. The player thread pushes, the decoding thread takes.
class DecoderInputQueue {
public:
    DecoderInputQueue() = default;
    ~DecoderInputQueue() { flush(false); }
    DecoderInputQueue(const DecoderInputQueue&) = delete;
    DecoderInputQueue& operator=(const DecoderInputQueue&) = delete;

    void push(StreamSample* sample);
    StreamSample* popOldest();
    // What the decoder should take to show `t` next: the next sample while it keeps up; when it
    // lags, the nearest keyframe at or before t (or a configuration sample on the way), the older
    // samples dropped and counted in `dropped`.
    StreamSample* takeForTime(int32_t t, int32_t& dropped);
    // Releases everything; with `keepMarker` the newest format-change marker stays, alone.
    void flush(bool keepMarker);
    // Newest minus oldest decode time.
    uint32_t span() const;
    int32_t bytes() const;
    size_t size() const;

private:
    mutable std::recursive_mutex lock_;
    std::deque<StreamSample*> samples_;
    int32_t bytes_ = 0;
};

// The samples handed to a platform decoder since the last keyframe, within a byte budget, so a
// decoder made again can be fed from a keyframe without new data. Player thread only.
class DecoderReplayQueue {
public:
    static constexpr uint32_t kBudget = 3 * 1024 * 1024;
    static constexpr uint32_t kHardLimit = 4 * 1024 * 1024;

    DecoderReplayQueue() = default;
    ~DecoderReplayQueue() { clear(); }
    DecoderReplayQueue(const DecoderReplayQueue&) = delete;
    DecoderReplayQueue& operator=(const DecoderReplayQueue&) = delete;

    // Keeps a sample just handed on (adding a reference) unless the budget refuses it.
    void add(StreamSample* sample, bool force);
    // Drops what a decoder standing at `t` no longer needs.
    void trimTo(int32_t t);
    void dropDisposableBefore(int32_t t);
    // Drops the samples before the second keyframe; the newest configuration among them is held.
    void dropFirstGop();
    void clearVideo();
    void clear();
    // Appends, each with a reference added, the held configuration, the video and the audio samples.
    void refill(std::vector<StreamSample*>& target) const;

    uint32_t bytes() const { return bytes_; }
    const std::vector<StreamSample*>& audio() const { return audio_; }
    const std::vector<StreamSample*>& video() const { return video_; }
    const std::vector<uint32_t>& keyframes() const { return keyframes_; }
    const StreamSample* heldConfiguration() const { return held_; }

private:
    std::vector<StreamSample*> audio_;
    std::vector<StreamSample*> video_;
    StreamSample* held_ = nullptr;
    std::vector<uint32_t> keyframes_;
    uint32_t bytes_ = 0;
};

// Per-kind queues (audio, video, data, aggregate) of the messages a stream receives while it
// runs without a buffer. The network thread enqueues, the feeder takes heads, the player thread
// drains and measures; the queue owns what it holds.
class HeldMessageQueue {
public:
    using Clock = std::function<uint32_t()>;
    // True while messages are to be refused (the stream holds back until its server starts it).
    using Gate = std::function<bool()>;

    HeldMessageQueue(Clock clock, Gate refuses);
    ~HeldMessageQueue() { clear(); }
    HeldMessageQueue(const HeldMessageQueue&) = delete;
    HeldMessageQueue& operator=(const HeldMessageQueue&) = delete;

    // Takes the message; a message earlier than its queue's tail drops that whole queue first.
    void enqueue(media::StreamMessage* message);
    // The head of the kind when stamped at or before t; video skips disposable frames that another
    // due frame follows.
    media::StreamMessage* takeDue(int32_t kind, uint32_t t);
    media::StreamMessage* peek(int32_t kind) const;
    // The message behind the head of the kind; null when there is none.
    media::StreamMessage* peekSecond(int32_t kind) const;
    // The head of the kind whatever its time, now the caller's; null when the queue is empty.
    media::StreamMessage* popHead(int32_t kind);
    void clear();
    uint32_t span() const;
    double bytes(int32_t kind) const;
    double kindSpan(int32_t kind) const;
    // Milliseconds since the last message came; 0 when none came.
    int32_t idleTime() const;
    // Whoever takes this lock with the stream buffer's takes it first.
    std::recursive_mutex& lock() const { return lock_; }

private:
    mutable std::recursive_mutex lock_;
    Clock clock_;
    Gate refuses_;
    std::array<std::deque<media::StreamMessage*>, 4> queues_;
    int32_t lastArrival_ = 0;
};

} // namespace net::stream
