#pragma once

#include "net/stream/MediaComponent.h"
#include "net/stream/StreamQualityLine.h"
#include "net/stream/StreamStatistics.h"
#include "net/stream/WakeSignal.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace media {
class StreamMessage;
}

namespace net::stream {

class HeldMessageQueue;
class StreamBuffer;
class StreamSample;
struct PlaybackState;

// Moves a stream's audio and video into its media pipeline in timestamp order, on a
// thread of its own ("NetStreamDataFeeder"): wraps each message in a sample, keeps the codec
// configurations a repositioned pipeline needs again, reconfigures the pipeline on a codec change
// or asks for a rebuild, chooses where a re-synchronisation starts and tells the pipeline when the
// input has ended.
class StreamDataFeeder
{
public:
    static constexpr int32_t kPassMs = 15;
    // Audio this little ahead of the playhead while only video comes: the stream has lost its audio.
    static constexpr int32_t kAudioLostLeadMs = 100;

    StreamDataFeeder(StreamBuffer& buffer, PlaybackState& state);
    ~StreamDataFeeder();
    StreamDataFeeder(const StreamDataFeeder&) = delete;
    StreamDataFeeder& operator=(const StreamDataFeeder&) = delete;

    // Where the heads come from, set while the thread is stopped: a stream without a buffer holds
    // what it receives, and its sound is heard as it comes, so only its pictures and data are
    // read there; null reads the stream buffer.
    void readHeld(HeldMessageQueue* held) { held_ = held; }
    // The pipeline to feed (a reference is held) and the stream's format as the probe found it.
    void setPipeline(MediaComponent* pipeline, const StreamFormat& format, const FormatDetails& details);
    void start();
    void stop();
    void wake();
    bool running() const { return running_.load(); }
    // How long the last stop waited for the thread, in ms.
    int32_t lastJoinMs() const { return lastJoinMs_; }

    // The probe of the queued heads: the video codec, and the audio format byte (kNoMedia for a
    // stream whose audio starts 300 ms or more after its video, or has none); audio starting less
    // than that after the video gets a gap at the video's time first. False while nothing is queued.
    bool probeCodecs(StreamFormat& format, FormatDetails& details);

    // One pass of the thread, under the buffer's lock.
    void pass();
    // The hand-off of one message at the head of its queue; null only flushes the pending samples.
    bool feedSample(const media::StreamMessage* message);
    // True when the message must wait or a rebuild was requested.
    bool checkCodecChange(const media::StreamMessage& message);
    // The kept AAC configuration goes to the pipeline again ahead of raw AAC at the head, stamped
    // with `time` (the head's time when negative); without queued audio only when a time is given.
    void resendAacConfig(int32_t time);
    // The kept AVC configuration goes to the pipeline again ahead of the head video message
    // unless that is a configuration itself.
    void resendAvcConfig();

    bool rebuildRequested() const { return rebuild_.load(); }
    bool endOfInputTold() const { return endTold_; }
    int32_t audioFormat() const { return format_.audioFormat; }
    int32_t videoCodec() const { return format_.videoCodec; }
    const StreamSample* keptAvcConfiguration() const { return keptAvc_; }

    // What the pipeline was handed since the statistics were last cleared; read under the buffer's lock.
    struct Decoded
    {
        DecodeRateWindow rate;
        DecodeWindow audio;
        DecodeWindow video;
        // The timestamp of the first video handed over; -1 until then.
        int32_t videoStartTime = -1;
        ProcessUsageSamples usage;
    };
    Decoded decoded() const;
    void clearDecoded();

private:
    void loop();
    bool pushPending();
    void appendPending(StreamSample* sample);
    void chooseSyncStart();
    bool endOfData() const;
    const media::StreamMessage* head(int32_t queue) const;
    const media::StreamMessage* second(int32_t queue) const;
    media::StreamMessage* takeHead(int32_t queue);
    // A video command frame at the head never reaches the pipeline; it opens or closes a
    // seek-frame group. False when a group start has nothing behind it yet.
    bool takeCommandFrame(const media::StreamMessage& command, const media::StreamMessage* following);
    // A sample as it was handed over: the pipeline may be done with it before the push returns.
    struct Handed
    {
        int32_t kind;
        uint32_t time;
        uint32_t bytes;
    };
    void countDecoded(const Handed& handed);

    StreamBuffer& buffer_;
    PlaybackState& state_;
    HeldMessageQueue* held_ = nullptr;
    MediaComponent* pipeline_ = nullptr;
    StreamFormat format_;
    FormatDetails details_;
    uint8_t audioByte_ = 0;
    std::deque<StreamSample*> pending_;
    StreamSample* keptAvc_ = nullptr;
    StreamSample* keptAac_ = nullptr;
    Decoded decoded_;
    bool audioWithoutPayload_ = false;
    bool inSeekGroup_ = false;
    bool endTold_ = false;
    std::atomic<bool> rebuild_ {false};
    std::atomic<bool> running_ {false};
    std::thread thread_;
    int32_t lastJoinMs_ = 0;
    WakeSignal wakeSignal_;
};

} // namespace net::stream
