#pragma once

#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The first input byte gives the format's low nibble (channels, sample size, rate) and the
// second a skip in 256-frame units; the rest is the sound's data. Decodes with a skip, in
// uneven pieces, then loops back once as the mixer does.
inline int fuzzSoundDecoder(uint32_t codec, const uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 0x7fffffff)
        return 0;
    media::SoundData sound;
    sound.format = codec | (data[0] & 0xf);
    sound.data = data + 2;
    sound.length = int32_t(size - 2);
    sound.sampleCount = 1 << 20;
    auto decoder = media::SoundDecoder::create(codec);
    std::vector<int16_t> out(4096 * 2);
    for (int pass = 0; pass < 2; ++pass) {
        decoder->setup(&sound, true, pass == 0);
        decoder->decode(nullptr, data[1] * 256, 0);
        for (int32_t piece : {1, 1000, 4096, 333, 4096})
            decoder->decode(out.data(), piece, 0);
    }
    return 0;
}
