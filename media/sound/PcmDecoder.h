#pragma once

#include "media/sound/SoundDecoder.h"

namespace media {

// Uncompressed samples (codec ids 0 and 48), copied as they stand: little-endian on this host.
class PcmDecoder final : public SoundDecoder
{
public:
    int32_t decode(void* output, int32_t frames, int flags) override;

protected:
    void configure(SoundData* descriptor, bool reset, bool countSamples) override;

private:
    int32_t bytesPerFrame_ = 1;
    int32_t position_ = 0;
    int32_t limit_ = 0;
};

} // namespace media
