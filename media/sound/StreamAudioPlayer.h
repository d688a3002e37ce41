#pragma once

#include "media/sound/LatencyEstimator.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundXform.h"
#include "media/sound/StreamAudioOutput.h"
#include "media/sound/VoicePcmConverter.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

struct JitterBuffer_;

namespace display {
class ScriptThread;
}

namespace media {

class AudioCatchUpFilter;
class SoundDecoder;
class SoundPlayer;
class StreamMessage;
class StreamAudioPlayer;

// Every stream player of the process, so the microphone can ask whether all speakers are quiet.
class SpeakerManager
{
public:
    static SpeakerManager& shared();

    void add(StreamAudioPlayer* player);
    void remove(StreamAudioPlayer* player);
    // True when no listed player has audio going (an empty list is silent).
    bool allSilent();

private:
    std::mutex lock_;
    std::list<StreamAudioPlayer*> players_;
};

// Plays audio that arrives as timestamped messages (a net stream's audio, a timeline's microphone
// loopback), each an FLV sound header byte and coded audio. Holds audio before playing as the
// latency estimate says, drops it above the estimate's ceiling, shortens buffers while it lags, and
// runs voice codecs (G.711, Speex) through a jitter buffer the output drains at its own pace.
//
// push, stop and time run on the main thread; fillForOutput, bufferDone, outputBuffer and
// releaseBuffer on the output's thread.
class StreamAudioPlayer
{
public:
    // Stream id of microphone loopback messages: a 20-byte sound transform ends their payload.
    static constexpr uint32_t kLoopbackStreamId = 0xffffff;
    static constexpr int32_t kLoopbackTransformBytes = 20;

    // The player makes the decoders and gives the global sound transform; without one the decoder
    // factory serves and the transform is the identity. standardRatesOnly: the output takes only
    // 11025 and 22050 Hz for voice, so voice is converted to PCM.
    explicit StreamAudioPlayer(SoundPlayer* player = nullptr, bool standardRatesOnly = false);
    // For tests and other platforms: the output the player plays through.
    StreamAudioPlayer(SoundPlayer* player, std::unique_ptr<StreamAudioOutput> output, bool standardRatesOnly);
    ~StreamAudioPlayer();
    StreamAudioPlayer(const StreamAudioPlayer&) = delete;
    StreamAudioPlayer& operator=(const StreamAudioPlayer&) = delete;

    // Takes the caller's reference of the message. The timeline's transforms apply to the audio
    // (none without one); transform, when given, stands for them. Answers the milliseconds queued.
    int32_t push(StreamMessage* message, const display::ScriptThread* timeline, const SoundXform* transform);
    void stop(bool flush);
    // The playhead in milliseconds of the stream's timestamps.
    int32_t playheadTime();
    bool isPlaying();
    int32_t sampleRate();
    uint32_t format();
    int32_t messageDurationMs(const StreamMessage& message);
    bool isVoice();
    void setUseJitterBuffer(bool use);
    int32_t queuedMs();

    // Output side. Frames decoded into the buffer, 0 or less for none (voice players only).
    int32_t fillForOutput(StreamAudioBuffer* buffer);
    void bufferDone(StreamAudioBuffer* buffer);
    // A pool buffer of that capacity for fillForOutput, and giving it back unfilled.
    StreamAudioBuffer* outputBuffer(int32_t capacity);
    void releaseBuffer(StreamAudioBuffer* buffer);

    // Read by SpeakerManager under the player's lock.
    bool lastWasEmpty();

private:
    // Under lock_. Null when codec memory cannot hold a new buffer.
    StreamAudioBuffer* getBuffer(int32_t size);
    bool isVoiceLocked() const;
    int32_t decodeAndQueue(const display::ScriptThread* timeline, StreamMessage& message, const SoundXform* transform,
                           const SoundXform* loopbackTransform, int32_t snapshotQueued, uint32_t snapshotEstimate);
    void applyTransforms(const display::ScriptThread* timeline, StreamAudioBuffer& buffer, int32_t frames,
                         const SoundXform* transform, const SoundXform* loopbackTransform);
    void putJitter(const StreamMessage& message);
    void replaceJitterBuffer(int32_t step);
    // Under jitterLock_: one step of concealment while fewer than five steps in a row were.
    int32_t concealStep(int16_t* out, int32_t frames);

    std::unique_ptr<StreamAudioOutput> output_;
    SoundPlayer* player_;
    // Guards the counters, the pool, the format and the estimator.
    std::mutex lock_;
    int32_t queuedMs_ = 0;
    bool buffering_ = true;
    bool lastWasEmpty_ = true;
    std::list<std::unique_ptr<StreamAudioBuffer>> pool_;
    LatencyEstimator estimator_;
    uint32_t lastBufferTime_ = 0;
    uint32_t lastTime_ = 0;
    uint32_t lastTick_ = 0;
    SoundData format_;
    int32_t skipMs_ = 0;
    VoicePcmConverter converter_;
    std::atomic<bool> noConversion_;
    std::unique_ptr<AudioCatchUpFilter> catchUp_;
    bool useJitterBuffer_ = false;

    // Guards the decoder, the jitter buffer and the voice counters below: the output thread
    // decodes voice while the main thread replaces decoders.
    std::mutex jitterLock_;
    std::unique_ptr<SoundDecoder> decoder_;
    JitterBuffer_* jitter_ = nullptr;
    uint32_t timestampBase_ = 0;
    int32_t jitterSpan_ = 40;
    int32_t decodedSinceBase_ = 0;
    int32_t insertionLeft_ = 0;
    uint32_t insertionTime_ = 0;
    int32_t concealCount_ = 0;
    // The voice decoder reads the packet taken from the jitter buffer here.
    SoundData voiceDescriptor_;
    uint8_t packet_[4096] = {};
};

} // namespace media
