#include "media/sound/G711Decoder.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "sound/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace media {
namespace {

using namespace voicetest;

struct Law
{
    const char* name;
    uint32_t codec;
    int16_t (*decode)(uint8_t);
    uint8_t (*encode)(int16_t);
    friend void PrintTo(const Law& law, std::ostream* out) { *out << law.name; }
};

class G711LawTest : public CodecHeapParamTest<Law> {};
using G711DecoderTest = CodecHeapTest;

TEST_P(G711LawTest, ConversionsEqualTheReferenceOverEveryInput)
{
    const auto decoded = fixtureSamples(std::string(GetParam().name) + "_decode.pcm");
    ASSERT_EQ(decoded.size(), 256u);
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(GetParam().decode(uint8_t(code)), decoded[size_t(code)]) << code;
    const auto encoded = fixtureBytes(std::string(GetParam().name) + "_encode.bin");
    ASSERT_EQ(encoded.size(), 65536u);
    int mismatches = 0;
    for (int sample = -32768; sample < 32768; ++sample)
        mismatches += GetParam().encode(int16_t(sample)) != encoded[size_t(sample + 32768)];
    EXPECT_EQ(mismatches, 0);
}

// ffmpeg's FLV packets of 160 samples; our output runs 30 samples behind its decode.
TEST_P(G711LawTest, PacketsDecodeAsTheReferenceThirtySamplesLate)
{
    const auto packets = fixturePackets(std::string(GetParam().name) + ".packets");
    const auto expected = fixtureSamples(std::string(GetParam().name) + ".pcm");
    ASSERT_GT(packets.size(), 10u);
    auto decoder = SoundDecoder::create(GetParam().codec);
    SoundData sound;
    sound.format = GetParam().codec | 2;
    std::vector<int16_t> decoded;
    for (const auto& packet : packets) {
        int16_t frame[160];
        ASSERT_EQ(decodePacket(*decoder, sound, packet, frame, 160), 160);
        decoded.insert(decoded.end(), frame, frame + 160);
    }
    ASSERT_EQ(decoded.size(), expected.size());
    for (int i = 0; i < G711Concealer::kDelay; ++i)
        EXPECT_EQ(decoded[size_t(i)], 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end() - G711Concealer::kDelay,
                           decoded.begin() + G711Concealer::kDelay));
}

INSTANTIATE_TEST_SUITE_P(Laws, G711LawTest,
                         testing::Values(Law{"alaw", 112, G711::decodeAlaw, G711::encodeAlaw},
                                         Law{"ulaw", 128, G711::decodeUlaw, G711::encodeUlaw}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 200 Hz voiced sound: period 40 samples at 8 kHz, inside the pitch search's range.
int16_t voiced(int i)
{
    const double t = 2 * M_PI * i / 40.0;
    return int16_t(6000 * std::sin(t) + 2500 * std::sin(2 * t + 0.7) + 1200 * std::sin(3 * t + 1.9));
}

struct ConcealFixture
{
    std::unique_ptr<SoundDecoder> decoder = SoundDecoder::create(soundformat::kG711Alaw);
    SoundData sound;
    int position = 0;
    std::vector<uint8_t> packet;

    void feed(int16_t* out)
    {
        packet.resize(160);
        for (auto& code : packet)
            code = G711::encodeAlaw(voiced(position++));
        ASSERT_EQ(decodePacket(*decoder, sound, packet, out, 160), 160);
    }
    int32_t lose(int16_t* out)
    {
        sound.length = 0;
        decoder->setup(&sound, false, false);
        position += 160;
        return decoder->conceal(out, 160);
    }
};

using G711ConcealerTest = CodecHeapTest;

TEST_F(G711ConcealerTest, OneLostPacketRepeatsThePitchAtFullLevel)
{
    ConcealFixture fixture;
    int16_t frame[160];
    for (int i = 0; i < 8; ++i)
        fixture.feed(frame);
    const double level = rms(frame, 160u);
    ASSERT_EQ(fixture.lose(frame), 160);
    // The synthetic frame continues the waveform (it is output 30 samples late).
    double error = 0;
    for (int i = 0; i < 160; ++i) {
        const double expected = G711::decodeAlaw(G711::encodeAlaw(voiced(8 * 160 + i - 30)));
        error += (frame[i] - expected) * (frame[i] - expected);
    }
    EXPECT_LT(std::sqrt(error / 160), 0.05 * level);
    EXPECT_NEAR(rms(frame, 160u), level, 0.05 * level);

    // A returning packet is blended in and then played as it stands.
    fixture.feed(frame);
    for (int i = 60; i < 160; ++i)
        EXPECT_EQ(frame[i], G711::decodeAlaw(G711::encodeAlaw(voiced(9 * 160 + i - 30)))) << i;
}

TEST_F(G711ConcealerTest, SixLostPacketsFadeToSilence)
{
    ConcealFixture fixture;
    int16_t frame[160];
    for (int i = 0; i < 8; ++i)
        fixture.feed(frame);
    std::vector<double> levels;
    for (int lost = 0; lost < 8; ++lost) {
        ASSERT_EQ(fixture.lose(frame), 160);
        levels.push_back(rms(frame + 30, 130u));
    }
    for (int lost = 1; lost < 6; ++lost)
        EXPECT_LT(levels[size_t(lost)], levels[size_t(lost - 1)]) << lost;
    EXPECT_GT(levels[5], 0);
    EXPECT_EQ(levels[6], 0);
    EXPECT_EQ(rms(frame, 160u), 0);
}

TEST_F(G711DecoderTest, LongFramesSkipTheHistoryAndTheRingTakesOnlyWhatFits)
{
    std::vector<uint8_t> packet(2000);
    for (size_t i = 0; i < packet.size(); ++i)
        packet[i] = uint8_t(i * 7 + 3);
    auto decoder = SoundDecoder::create(soundformat::kG711Ulaw);
    SoundData sound;
    std::vector<int16_t> out(2000);
    // 1280 bytes fit the ring; the rest enters as the ring drains.
    ASSERT_EQ(decodePacket(*decoder, sound, packet, out.data(), 2000), G711Decoder::kRing);
    ASSERT_EQ(decoder->decode(out.data() + G711Decoder::kRing, 2000, 0), 2000 - G711Decoder::kRing);
    // The long frame passes as it stands; the short rest goes through the history, 30 late.
    for (int i = 0; i < G711Decoder::kRing; ++i)
        ASSERT_EQ(out[size_t(i)], G711::decodeUlaw(packet[size_t(i)])) << i;
    for (int i = G711Decoder::kRing + G711Concealer::kDelay; i < 2000; ++i)
        ASSERT_EQ(out[size_t(i)], G711::decodeUlaw(packet[size_t(i - G711Concealer::kDelay)])) << i;
    EXPECT_EQ(decoder->decode(out.data(), 2000, 0), 0);

    // A lone long frame leaves no history to repeat from.
    auto fresh = SoundDecoder::create(soundformat::kG711Ulaw);
    packet.resize(1000);
    ASSERT_EQ(decodePacket(*fresh, sound, packet, out.data(), 1000), 1000);
    EXPECT_EQ(out[0], G711::decodeUlaw(packet[0]));
    EXPECT_EQ(fresh->conceal(out.data(), 1000), 0);
}

} // namespace
} // namespace media
