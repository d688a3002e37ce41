#pragma once

#include <cstdint>

namespace platform::at {

using OSStatus = int32_t;

constexpr uint32_t fourCharCode(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8
         | uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kAudioFormatLinearPCM = fourCharCode("lpcm");
constexpr uint32_t kAudioFormatFlagIsSignedInteger = 4;
constexpr uint32_t kAudioFormatFlagIsPacked = 8;
constexpr uint32_t kAudioQueueParam_Volume = 1;
constexpr uint32_t kAudioQueueProperty_IsRunning = fourCharCode("aqrn");
constexpr uint32_t kAudioTimeStampHostTimeValid = 2;
constexpr OSStatus kAudioFormatUnsupportedDataFormatError = OSStatus(fourCharCode("fmt?"));
constexpr OSStatus kAudioQueueErr_InvalidBuffer = -66687;
constexpr OSStatus kAudioQueueErr_InvalidParameter = -66684;

struct AudioStreamBasicDescription
{
    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;
};

struct AudioQueueBuffer
{
    uint32_t audioDataBytesCapacity = 0;
    void* audioData = nullptr;
    uint32_t audioDataByteSize = 0;
    intptr_t userData = 0;
};

struct AudioTimeStamp
{
    // Mach time units (nanoseconds on this host).
    uint64_t hostTime = 0;
    uint32_t flags = 0;
};

class AudioQueue;
using AudioQueueOutputCallback = void (*)(void* userData, AudioQueue* queue, AudioQueueBuffer* buffer);
// A buffer filled with captured audio; packets is its frame count.
using AudioQueueInputCallback = void (*)(void* userData, AudioQueue* queue, AudioQueueBuffer* buffer,
                                         const AudioTimeStamp* startTime, uint32_t packets);

// An audio queue: output buffers enqueued in turn play through the host's audio engine, and each
// one played comes back through the callback on the queue's own thread.
class AudioQueue
{
public:
    // Linear PCM at 4-48 kHz, 8- or 16-bit, mono or stereo; the engine converts it to its own
    // 44.1 kHz stereo by holding each source frame. Other formats are refused.
    static OSStatus newOutput(const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback,
                              void* userData, AudioQueue** queue);
    // An input queue of the same formats: each buffer enqueued is filled from the host's microphone
    // source as time passes and comes back through the callback on the queue's own thread.
    static OSStatus newInput(const AudioStreamBasicDescription& format, AudioQueueInputCallback callback,
                             void* userData, AudioQueue** queue);

    virtual OSStatus allocateBuffer(uint32_t bytes, AudioQueueBuffer** buffer) = 0;
    // actualStart (optional) receives the host time at which the buffer starts to sound.
    virtual OSStatus enqueueBufferWithParameters(AudioQueueBuffer* buffer, AudioTimeStamp* actualStart) = 0;
    virtual OSStatus start() = 0;
    virtual OSStatus stop(bool immediate) = 0;
    // Every buffer enqueued plays out before the queue stops.
    virtual OSStatus flush() = 0;
    // Stops, waits for a callback in progress, frees the buffers and the queue itself.
    virtual OSStatus dispose(bool immediate) = 0;
    virtual OSStatus setParameter(uint32_t parameter, float value) = 0;
    virtual OSStatus getParameter(uint32_t parameter, float* value) = 0;
    virtual OSStatus getProperty(uint32_t property, uint32_t* value) = 0;

protected:
    virtual ~AudioQueue() = default;
};

} // namespace platform::at
