#pragma once

#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "tests/media/sound/CodecHeapTest.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Reading the voice fixtures: packet files hold a 16-bit little-endian length before each packet.
namespace media::voicetest {

inline std::vector<uint8_t> fixtureBytes(const std::string& name)
{
    std::ifstream in(std::string(MEDIA_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<int16_t> fixtureSamples(const std::string& name)
{
    const auto bytes = fixtureBytes(name);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

inline std::vector<std::vector<uint8_t>> fixturePackets(const std::string& name)
{
    const auto bytes = fixtureBytes(name);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at + 2 <= bytes.size();) {
        const size_t size = bytes[at] | bytes[at + 1] << 8;
        if (at + 2 + size > bytes.size())
            break;
        packets.emplace_back(bytes.begin() + long(at + 2), bytes.begin() + long(at + 2 + size));
        at += 2 + size;
    }
    return packets;
}

// Feeds one packet as the stream audio path does: the descriptor points at it, then a pull.
inline int32_t decodePacket(SoundDecoder& decoder, SoundData& sound, const std::vector<uint8_t>& packet,
                            int16_t* out, int32_t frames)
{
    sound.data = packet.data();
    sound.length = int32_t(packet.size());
    decoder.setup(&sound, false, false);
    return decoder.decode(out, frames, 0);
}

inline double rms(const int16_t* samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

} // namespace media::voicetest
