#pragma once

#include "media/sound/CodecMemory.h"
#include "media/sound/SoundDecoder.h"

#include <cstdint>
#include <memory>

namespace media {

// Codec id 176: wideband speech, 20 ms frames of 320 samples at 16 kHz, decoded by libspeex
// with its perceptual enhancer on. Packets append to one bit buffer so frames may span them.
class SpeexDecoder final : public SoundDecoder, public CodecAllocated
{
public:
    static constexpr int kFrameSamples = 320;

    SpeexDecoder();
    ~SpeexDecoder() override;

    int32_t decode(void* output, int32_t frames, int flags) override;
    int32_t conceal(void* output, int32_t frames) override;
    int32_t activity() const override;

protected:
    void configure(SoundData* descriptor, bool reset, bool countSamples) override;

private:
    struct Codec;
    // Null when codec memory could not hold it: every packet is then dropped.
    std::unique_ptr<Codec> codec_;
    int16_t buffer_[kFrameSamples] = {};
    int32_t readIndex_ = kFrameSamples;
    bool inputTaken_ = false;
    // Bytes of the descriptor's data already in the bit buffer.
    int32_t inputOffset_ = 0;
};

} // namespace media
