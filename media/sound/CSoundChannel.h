#pragma once

#include "media/sound/SoundXform.h"

#include <cstdint>
#include <memory>

namespace display {
class ScriptThread;
}

namespace media {

class SoundDecoder;
class SoundMix;
class SoundPlayer;
struct SoundData;

// One playing sound: an event sound, a timeline's stream sound, a script sound or net-stream
// audio. Its starter fills it, the mixer admits it and pulls its frames on the audio thread.
// Reference counted: the starter and the mixer each hold one.
class CSoundChannel
{
public:
    static constexpr int kMaxEnvelopePoints = 8;
    static constexpr int32_t kNoOutPoint = 2147483647;
    static constexpr int kMixBuffers = 8;
    // Sync flags.
    static constexpr uint8_t kSyncNoMultiple = 1;
    static constexpr uint8_t kSyncStop = 2;

    struct EnvelopePoint
    {
        int32_t position = 0;
        uint16_t left = 0;
        uint16_t right = 0;
    };

    explicit CSoundChannel(SoundPlayer* player);
    virtual ~CSoundChannel();
    CSoundChannel(const CSoundChannel&) = delete;
    CSoundChannel& operator=(const CSoundChannel&) = delete;

    void addRef() { ++referenceCount; }
    void release();
    // Player thread: flags the channel and has the mixer drop it.
    void stop();
    void setTransform(const SoundXform& transform);
    // A mix buffer that carried this channel's frames started to sound at tick.
    virtual void bufferPlayed(int bufferIndex, int32_t tick);
    // The timeline frame a stream sound has reached.
    int32_t streamFrame() const;
    // Milliseconds played, from the in point.
    double positionMs() const { return (framesPlayed + inPoint) / 44.1; }
    bool isStreaming() const { return pullCallback != nullptr; }

    SoundPlayer* player;
    SoundMix* mixer = nullptr;
    CSoundChannel* next = nullptr;
    int32_t referenceCount = 0;
    uint8_t stopRequested = 0;
    display::ScriptThread* startingTimeline = nullptr;
    display::ScriptThread* transformTimeline = nullptr;
    // The sound transforms of that timeline and its ancestors, combined; the owner writes it on the main
    // thread under the mixer lock, since the mix cannot walk the display tree.
    SoundXform timelineTransform;
    // The movie sound's name (stopping by name) and whether it has a completion listener.
    const char* characterName = nullptr;
    bool completionListener = false;
    SoundData* descriptor = nullptr;
    int32_t envelopeCount = 0;
    EnvelopePoint envelope[kMaxEnvelopePoints];
    uint8_t syncFlags = 0;
    int32_t loopCount = 1;
    int32_t inPoint = 0;
    int32_t outPoint = kNoOutPoint;
    // Streaming channels: asks the owner for the next block; false when the stream ended.
    bool (*pullCallback)(CSoundChannel*) = nullptr;
    void* streamOwner = nullptr;
    int32_t framesPerMixBuffer[kMixBuffers] = {};
    int32_t framesPlayed = 0;
    int32_t framesInLastBuffer = 0;
    int32_t lastBufferTick = 0;
    int32_t startTick = 0;
    int32_t blockFramesLeft = 0;
    int32_t seekFrames = 0;
    uint8_t seekPending = 0;
    uint8_t fadeInPending = 1;
    uint8_t silentBlock = 0;
    uint8_t streamEnded = 0;
    int32_t contentVersion = 0;
    int32_t drained = 0;
    int32_t framesMixed = 0;
    int32_t decodePosition = 0;
    int32_t endPosition = 0;
    uint8_t edgeStored = 0;
    uint8_t previousFrame[4] = {};
    std::unique_ptr<SoundDecoder> decoder;
    // The script SoundChannel object; non-null selects the script pull and its completion.
    void* scriptChannel = nullptr;
    std::unique_ptr<SoundXform> channelTransform;
    uint8_t startPending = 0;
    uint8_t peaksWanted = 0;
    int32_t leftPeak = 0;
    int32_t rightPeak = 0;
    uint8_t completed = 0;
    // Identity for the spectrum capture's access decision.
    const void* spectrumOwner = nullptr;
    // The security context of the content that started it, opaque here: whoever asks compares.
    const void* securityContext = nullptr;
    // The movie the sound plays for: unloading it stops the channel.
    const void* movie = nullptr;
};

} // namespace media
