#include "media/sound/AudioCatchUpFilter.h"

#include "media/sound/SampleDropper.h"
#include "media/sound/SoundData.h"
#include "media/sound/TimeScaleFilter.h"

namespace media {

std::unique_ptr<AudioCatchUpFilter> AudioCatchUpFilter::forFormat(uint32_t format)
{
    if (soundformat::sixteenBit(format))
        return std::make_unique<TimeScaleFilter>();
    return std::make_unique<SampleDropper>();
}

} // namespace media
