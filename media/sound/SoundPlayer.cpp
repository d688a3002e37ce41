#include "media/sound/SoundPlayer.h"

#include "media/sound/SoundDecoder.h"

namespace media {

std::unique_ptr<SoundDecoder> SoundPlayer::createSoundDecoder(uint32_t codecId)
{
    return SoundDecoder::create(codecId);
}

} // namespace media
