#pragma once

#include "media/sound/SoundDecoder.h"

#include <cstdint>
#include <memory>

namespace media {

// One stream's decoders, one per codec family, made on first demand and owned by the set.
class SoundDecoderSet
{
public:
    // The decoder for the codec id; made when absent and bit 0 of create is set. Null for ids
    // outside the set's families or when no decoder can be made.
    SoundDecoder* get(uint32_t codecId, int create);

private:
    enum Slot { kPcm, kAdpcm, kMp3, kNellymoser, kSpeex, kG711, kSlotCount };
    static int slotFor(uint32_t codecId);

    std::unique_ptr<SoundDecoder> decoders_[kSlotCount];
};

} // namespace media
