#include "media/sound/CSoundChannel.h"

#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundMix.h"
#include "player/NumberUtils.h"

namespace media {

CSoundChannel::CSoundChannel(SoundPlayer* owner) : player(owner) {}

CSoundChannel::~CSoundChannel()
{
    // The mixer holds a reference while the channel is listed, so this only meets a channel
    // destroyed by force; it must not be released again on the way out.
    if (mixer)
        mixer->unlink(this);
}

void CSoundChannel::release()
{
    if (--referenceCount == 0)
        delete this;
}

void CSoundChannel::stop()
{
    if (mixer)
        mixer->stopChannel(this);
}

void CSoundChannel::setTransform(const SoundXform& transform)
{
    if (!channelTransform)
        channelTransform = std::make_unique<SoundXform>();
    *channelTransform = transform;
}

void CSoundChannel::bufferPlayed(int bufferIndex, int32_t tick)
{
    const int32_t frames = framesPerMixBuffer[bufferIndex];
    framesPlayed += frames;
    framesInLastBuffer = frames;
    if (streamEnded && frames == 0)
        drained = 1;
    else if (frames != 0)
        lastBufferTick = tick;
    framesPerMixBuffer[bufferIndex] = 0;
}

int32_t CSoundChannel::streamFrame() const
{
    if (!mixer || !descriptor || descriptor->framesPerBlock == 0)
        return 0;
    const int shift = soundformat::rateShift(descriptor->format);
    int32_t extra = 0;
    if (!streamEnded) {
        const int32_t since = int32_t(player::getTickMs()) - lastBufferTick;
        extra = since < 64 ? since * 44 : 2772;
    }
    const int32_t perBlock = descriptor->framesPerBlock;
    return ((framesPlayed >> shift) + (extra >> shift) + perBlock / 2) / perBlock;
}

} // namespace media
