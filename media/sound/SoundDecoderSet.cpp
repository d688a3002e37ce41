#include "media/sound/SoundDecoderSet.h"

namespace media {

int SoundDecoderSet::slotFor(uint32_t codecId)
{
    switch (codecId) {
    case 0:
    case 48:
        return kPcm;
    case 16:
        return kAdpcm;
    case 32:
        return kMp3;
    case 64:
    case 80:
    case 96:
        return kNellymoser;
    case 176:
        return kSpeex;
    case 112:
    case 128:
        return kG711;
    default:
        return -1;
    }
}

SoundDecoder* SoundDecoderSet::get(uint32_t codecId, int create)
{
    const int slot = slotFor(codecId);
    if (slot < 0)
        return nullptr;
    if (!decoders_[slot] && (create & 1))
        decoders_[slot] = SoundDecoder::create(codecId);
    return decoders_[slot].get();
}

} // namespace media
