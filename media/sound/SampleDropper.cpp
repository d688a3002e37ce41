#include "media/sound/SampleDropper.h"

#include "media/sound/SoundData.h"

#include <cstring>

namespace media {

int32_t SampleDropper::filterSamples(int16_t* samples, int32_t frames, int32_t n, int32_t, uint32_t format)
{
    if (n <= 0)
        return frames;
    const size_t frameBytes = size_t(soundformat::bytesPerFrame(format));
    auto* bytes = reinterpret_cast<uint8_t*>(samples);
    int32_t kept = 0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        if (frame % n == 0)
            continue;
        if (kept != frame)
            std::memmove(bytes + size_t(kept) * frameBytes, bytes + size_t(frame) * frameBytes, frameBytes);
        ++kept;
    }
    return kept;
}

} // namespace media
