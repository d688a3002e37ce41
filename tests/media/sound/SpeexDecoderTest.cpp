#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SpeexDecoder.h"
#include "sound/VoiceFixtures.h"

#include <gtest/gtest.h>
#include <speex/speex.h>

#include <cmath>
#include <string>
#include <vector>

namespace media {
namespace {

using namespace voicetest;

using SpeexDecoderTest = CodecHeapTest;

// ffmpeg wrote two frames a packet; the reference is the library's own decode loop.
std::vector<int16_t> libraryDecode(const std::vector<std::vector<uint8_t>>& packets)
{
    void* state = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    int enhance = 1;
    speex_decoder_ctl(state, SPEEX_SET_ENH, &enhance);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> samples;
    for (const auto& packet : packets) {
        speex_bits_read_from(&bits, reinterpret_cast<const char*>(packet.data()), int(packet.size()));
        for (int frame = 0; frame < 2; ++frame) {
            int16_t out[SpeexDecoder::kFrameSamples];
            EXPECT_EQ(speex_decode_int(state, &bits, out), 0);
            samples.insert(samples.end(), out, out + SpeexDecoder::kFrameSamples);
        }
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(state);
    return samples;
}

TEST_F(SpeexDecoderTest, DecodesAsTheLibraryTwoFramesAPacket)
{
    const auto packets = fixturePackets("speex.packets");
    ASSERT_GT(packets.size(), 10u);
    const auto expected = libraryDecode(packets);
    auto decoder = SoundDecoder::create(soundformat::kSpeex);
    ASSERT_NE(decoder, nullptr);
    SoundData sound;
    sound.format = soundformat::kSpeex | 2;
    decoder->setup(&sound, true, false);
    std::vector<int16_t> decoded;
    for (const auto& packet : packets) {
        int16_t out[2 * SpeexDecoder::kFrameSamples];
        ASSERT_EQ(decodePacket(*decoder, sound, packet, out, 2 * SpeexDecoder::kFrameSamples),
                  2 * SpeexDecoder::kFrameSamples);
        decoded.insert(decoded.end(), out, out + 2 * SpeexDecoder::kFrameSamples);
    }
    EXPECT_EQ(decoded, expected);
    EXPECT_GT(rms(decoded.data(), decoded.size()), 500);
}

// A movie's sound holds all its packets in one piece, far more than the bit buffer holds: it
// decodes as the packets do one by one, in requests of any size.
TEST_F(SpeexDecoderTest, AWholeSoundDecodesAsItsPackets)
{
    const auto packets = fixturePackets("speex.packets");
    const auto expected = libraryDecode(packets);
    std::vector<uint8_t> whole;
    for (const auto& packet : packets)
        whole.insert(whole.end(), packet.begin(), packet.end());
    ASSERT_GT(whole.size(), 2000u);
    auto decoder = SoundDecoder::create(soundformat::kSpeex);
    SoundData sound;
    sound.data = whole.data();
    sound.length = int32_t(whole.size());
    decoder->setup(&sound, true, false);
    std::vector<int16_t> decoded;
    for (int32_t request = 100; decoded.size() < expected.size(); request = request % 1000 + 333) {
        std::vector<int16_t> out(static_cast<size_t>(request));
        const int32_t got = decoder->decode(out.data(), request, 0);
        ASSERT_GT(got, 0) << decoded.size();
        decoded.insert(decoded.end(), out.begin(), out.begin() + got);
    }
    EXPECT_EQ(decoded, expected);
    std::vector<int16_t> out(320);
    EXPECT_EQ(decoder->decode(out.data(), 320, 0), 0) << "all of it was decoded";
}

TEST_F(SpeexDecoderTest, ShortBitsGiveFewerFramesAndLossesAreConcealed)
{
    const auto packets = fixturePackets("speex.packets");
    ASSERT_GT(packets.size(), 10u);
    auto decoder = SoundDecoder::create(soundformat::kSpeex);
    SoundData sound;
    decoder->setup(&sound, true, false);
    std::vector<int16_t> out(2000);
    for (size_t i = 0; i < 8; ++i)
        ASSERT_EQ(decodePacket(*decoder, sound, packets[i], out.data(), 640), 640);
    // Asking past the packet's two frames gives those frames, not silence.
    ASSERT_EQ(decodePacket(*decoder, sound, packets[8], out.data(), 2000), 640);
    EXPECT_GT(rms(out.data() + 320, 320), 100);
    // Nothing buffered: the same packet is not taken twice.
    EXPECT_EQ(decoder->decode(out.data(), 320, 0), 0);
    ASSERT_EQ(decoder->conceal(out.data(), 320), 320);
    EXPECT_GT(rms(out.data(), 320), 10);
}

// One frame a packet, the quiet ones (voice activity detection on) ending in padding to the
// byte: each packet is decoded from its own first bit, as the library's loop decodes it, never
// from the last one's padding.
TEST_F(SpeexDecoderTest, APacketsPaddingIsNotReadIntoTheNextPacket)
{
    void* encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    int quality = 6;
    int vad = 1;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(encoder, SPEEX_SET_VAD, &vad);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<std::vector<uint8_t>> packets;
    int padded = 0;
    for (int frame = 0; frame < 20; ++frame) {
        int16_t samples[SpeexDecoder::kFrameSamples];
        for (int i = 0; i < SpeexDecoder::kFrameSamples; ++i)
            samples[i] = frame % 8 < 4 ? int16_t(6000 * std::sin(2 * M_PI * 300 * (frame * SpeexDecoder::kFrameSamples + i) / 16000.0))
                                       : int16_t(i % 3 - 1);
        speex_bits_reset(&bits);
        speex_encode_int(encoder, samples, &bits);
        padded += bits.nbBits % 8 != 0;
        std::vector<uint8_t> packet(size_t(speex_bits_nbytes(&bits)));
        speex_bits_write(&bits, reinterpret_cast<char*>(packet.data()), int(packet.size()));
        packets.push_back(packet);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    ASSERT_GT(padded, 4);

    void* state = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    int enhance = 1;
    speex_decoder_ctl(state, SPEEX_SET_ENH, &enhance);
    speex_bits_init(&bits);
    std::vector<int16_t> expected;
    for (const auto& packet : packets) {
        speex_bits_read_from(&bits, reinterpret_cast<const char*>(packet.data()), int(packet.size()));
        int16_t out[SpeexDecoder::kFrameSamples];
        ASSERT_EQ(speex_decode_int(state, &bits, out), 0);
        expected.insert(expected.end(), out, out + SpeexDecoder::kFrameSamples);
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(state);

    auto decoder = SoundDecoder::create(soundformat::kSpeex);
    SoundData sound;
    decoder->setup(&sound, true, false);
    std::vector<int16_t> decoded;
    for (const auto& packet : packets) {
        int16_t out[SpeexDecoder::kFrameSamples];
        ASSERT_EQ(decodePacket(*decoder, sound, packet, out, SpeexDecoder::kFrameSamples), SpeexDecoder::kFrameSamples);
        decoded.insert(decoded.end(), out, out + SpeexDecoder::kFrameSamples);
    }
    EXPECT_EQ(decoded, expected);
}

} // namespace
} // namespace media
