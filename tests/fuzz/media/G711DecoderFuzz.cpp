#include "CodecHeapFuzz.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Input as packets: a length byte (0 is a lost packet, concealed) and that many codes; the
// pulls vary so frame sizes change and packets outgrow the ring.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    media::SoundData sound;
    sound.format = (data[0] & 1 ? media::soundformat::kG711Alaw : media::soundformat::kG711Ulaw) | 2;
    auto decoder = media::SoundDecoder::create(media::soundformat::codec(sound.format));
    std::vector<int16_t> out(2048);
    std::vector<uint8_t> packet;
    for (std::size_t at = 1; at < size;) {
        const std::size_t length = data[at++] * 8u;
        packet.assign(data + at, data + std::min(size, at + length));
        at += packet.size();
        sound.data = packet.data();
        sound.length = int32_t(packet.size());
        decoder->setup(&sound, false, false);
        const int32_t want = int32_t(length ? length : 160);
        if (packet.empty())
            decoder->conceal(out.data(), want);
        else
            decoder->decode(out.data(), std::min<int32_t>(want, 2048), 0);
    }
    return 0;
}
