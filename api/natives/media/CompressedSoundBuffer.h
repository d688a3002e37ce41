#pragma once

#include "media/sound/SoundData.h"

#include <cstdint>
#include <memory>

namespace player {
class CriticalSection;
}

namespace api {

// The bytes of a Sound streamed from a URL or taken from a byte array, and what is learnt from
// them as they arrive: an ID3v2 tag skipped at the start, the first MP3 frame's rate (which sets
// the descriptor's format) and the buffering state. The mixer reads the bytes on its own thread,
// so the buffer only moves, and new bytes are only copied, under the mixer's lock.
class CompressedSoundBuffer
{
public:
    // Bytes to arrive before buffering is looked at again.
    static constexpr int32_t kBufferCountdown = 2304;
    static constexpr uint32_t kMinimumCapacity = 1024;
    // MP3, 44 kHz rate index, 16-bit, stereo.
    static constexpr uint32_t kMp3Format = 47;

    CompressedSoundBuffer();

    media::SoundData& descriptor() { return descriptor_; }
    const media::SoundData& descriptor() const { return descriptor_; }
    const uint8_t* bytes() const { return bytes_.get(); }
    uint32_t length() const { return length_; }
    int32_t mp3Rate() const { return mp3Rate_; }
    bool isBuffering() const { return buffering_; }
    // The start of a streamed load: the data is incomplete and buffering until bufferTime.
    void beginStreaming(double bufferTimeMs);
    void setBuffering(bool buffering) { buffering_ = buffering; }

    // Appends the bytes (lock: the mixer's, null when no mixer runs); answers whether an "id3"
    // event is due (a complete ID3v2 tag of version 3 or later was found).
    bool append(const uint8_t* data, uint32_t count, player::CriticalSection* lock);
    // Counts the MP3 frames not yet counted; answers the count in 44.1 kHz samples.
    int64_t countMp3Frames();
    // Sets the complete flag and, when frames were counted, the sample count.
    void complete();
    // The data ends with an ID3v1 tag.
    bool endsWithId3v1() const;

    // 44.1 kHz milliseconds of the data held so far (the buffering measure).
    double heldMs();

private:
    media::SoundData descriptor_;
    std::unique_ptr<uint8_t[]> bytes_;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint32_t frameScanOffset_ = 0;
    int64_t sampleTotal_ = 0;
    int32_t mp3Rate_ = 0;
    uint32_t audioOffset_ = 0;
    int32_t bufferCountdown_ = 0;
    double bufferTime_ = 1000;
    double bufferTarget_ = 1000;
    bool buffering_ = false;
};

} // namespace api
