#pragma once

#include "media/sound/SoundDecoder.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace api {

// The decoder of a Sound whose samples script listeners write in "sampleData" events: a ring of
// 44.1 kHz 16-bit stereo frames, written on the main thread by the sample-data pump and read by
// the mixer on the output thread, both under the decoder's lock.
class SampleDataDecoder final : public media::SoundDecoder
{
public:
    static constexpr int32_t kRingFrames = 44100;
    // The capacity before the first append sizes the ring.
    static constexpr int32_t kUnsizedCapacity = 88200;
    // Largest listener buffer, and the frames below which a delivery ends the sound.
    static constexpr uint32_t kMaxBufferBytes = 65536;
    static constexpr uint32_t kFullDeliveryFrames = 2048;

    // What the pump does with what a listener wrote (bytes written, buffer length).
    enum class Delivery { kInvalid, kNothing, kLast, kMore };
    static Delivery classify(uint32_t bytesWritten, uint32_t bufferLength);

    SampleDataDecoder();

    // Main thread. Frames of float pairs (left, right) in the byte order given; frames that find
    // no room in the ring are dropped, never written over unread ones. queueFrames is the
    // mixer's queue length.
    void append(const uint8_t* floats, uint32_t frames, bool bigEndian, int32_t queueFrames);
    int32_t framesAvailable() const;
    // Whether the pump should ask the listeners for more.
    bool wantsMore() const;
    void markDone();
    bool done() const;
    // The pump's position total: frames played plus available, less the start lag.
    int64_t positionTotal() const;
    int32_t framesPlayed() const;
    int32_t capacity() const;

    // The mixer's side: setup rewinds the play count (a restart clears waiting).
    void setup(media::SoundData* descriptor, bool reset, bool countSamples) override;
    int32_t decode(void* output, int32_t frames, int flags) override;
    // The listeners are done and the ring has played out.
    bool sourceFinished() const override;

private:
    int32_t availableLocked() const;

    mutable std::mutex lock_;
    std::unique_ptr<int16_t[]> ring_;
    int32_t capacity_ = kUnsizedCapacity;
    int32_t writeIndex_ = 0;
    int32_t readIndex_ = 0;
    int32_t largestChunk_ = 0;
    int32_t startLag_ = 0;
    int32_t framesPlayed_ = 0;
    bool waiting_ = true;
    bool done_ = false;
};

} // namespace api
