#pragma once

#include "media/sound/SoundDecoder.h"

#include <memory>

namespace media {

// The movie format's ADPCM (codec id 16): 2- to 5-bit codes in blocks of 4096 frames, each block
// opening with a 16-bit sample and a 6-bit step index per channel.
class AdpcmDecoder final : public SoundDecoder
{
public:
    static constexpr int32_t kBlockFrames = 4096;

    AdpcmDecoder();
    ~AdpcmDecoder() override;

    int32_t decode(void* output, int32_t frames, int flags) override;

protected:
    void configure(SoundData* descriptor, bool reset, bool countSamples) override;

private:
    void refill();
    uint32_t readBits(int count);
    int32_t readSignedBits(int count);
    bool exhausted() const { return next_ >= end_; }
    // Decodes whole frames into output (interleaved) and counts them; stops early when the data ends.
    int32_t decodeFrames(int16_t* output, int32_t frames);
    void skipBits(int64_t count);

    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
    int codeSize_ = 0;
    int channels_ = 1;
    bool sixteenBit_ = false;
    int32_t predictor_[2] = {};
    int32_t index_[2] = {};
    uint32_t framesDecoded_ = 0;
    std::unique_ptr<int16_t[]> scratch_;
};

} // namespace media
