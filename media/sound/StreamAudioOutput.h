#pragma once

#include "media/sound/CodecMemory.h"

#include <cstdint>
#include <memory>

namespace media {

class StreamAudioPlayer;

// One buffer of decoded audio of a stream player's pool; the player owns it, the output holds
// it from enqueue until it hands it back through StreamAudioPlayer::bufferDone. Buffer and bytes
// are codec memory; data is null when the bytes could not be had.
struct StreamAudioBuffer : CodecAllocated
{
    StreamAudioBuffer(StreamAudioPlayer* owner, int32_t capacity)
        : owner(owner), capacity(capacity), data(static_cast<uint8_t*>(codecAllocate(size_t(capacity))))
    {
    }

    StreamAudioPlayer* owner;
    bool free = true;
    int32_t capacity;
    int32_t length = 0;
    uint32_t endTimestamp = 0;
    int32_t durationMs = 0;
    std::unique_ptr<uint8_t[], CodecFree> data;
    // The output's list of buffers waiting to play links through here, so queuing allocates nothing.
    StreamAudioBuffer* nextReady = nullptr;
};

// The platform output of one stream player. Voice players are pulled through
// StreamAudioPlayer::fillForOutput; every buffer played or dropped goes back through bufferDone.
// The player never calls it while holding a lock of its own: the output's thread calls back into
// the player with the output's lock held.
class StreamAudioOutput
{
public:
    virtual ~StreamAudioOutput() = default;
    // True when the output runs (or waits paused).
    virtual bool start() = 0;
    // Hands back every waiting buffer through bufferDone.
    virtual void stop() = 0;
    // Stops and leaves the platform's audio-route notices.
    virtual void shutdown() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isPaused() const = 0;
    // A filled buffer; while paused it waits.
    virtual void enqueue(StreamAudioBuffer* buffer) = 0;
    virtual void registerBuffer(StreamAudioBuffer*) {}
    virtual void unregisterBuffer(StreamAudioBuffer*) {}
};

} // namespace media
