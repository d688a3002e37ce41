#include "media/sound/VoicePcmConverter.h"

#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/StreamMessage.h"
#include "platform/host/core/Clock.h"
#include "platform/host/core/ManualClock.h"
#include "sound/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace media {
namespace {

using namespace voicetest;

StreamMessage* audioMessage(uint8_t header, const std::vector<uint8_t>& data, uint32_t timestamp = 0)
{
    StreamMessage* message = StreamMessage::create(int32_t(data.size() + 1));
    message->payload()[0] = header;
    std::memcpy(message->payload() + 1, data.data(), data.size());
    message->timestamp = timestamp;
    return message;
}

std::vector<int16_t> samplesOf(const StreamMessage& message)
{
    std::vector<int16_t> samples(size_t(message.payloadSize() - 1) / 2);
    std::memcpy(samples.data(), message.payload() + 1, samples.size() * 2);
    return samples;
}

// What the decoder alone gives for the packets in turn; the last packet's samples.
std::vector<int16_t> referenceDecode(uint32_t codec, const std::vector<std::vector<uint8_t>>& packets, int32_t frames)
{
    auto decoder = SoundDecoder::create(codec);
    SoundData sound;
    sound.format = codec;
    decoder->setup(&sound, true, false);
    std::vector<int16_t> out(static_cast<size_t>(frames));
    int32_t got = 0;
    for (const auto& packet : packets)
        got = decodePacket(*decoder, sound, packet, out.data(), frames);
    out.resize(size_t(got));
    return out;
}

struct Conversion
{
    const char* fixture;
    uint8_t header;
    size_t blocksOf64; // Nellymoser: the message takes this many blocks; else one packet
    uint8_t expectedHeader;
    int32_t expectedSamples;
    friend void PrintTo(const Conversion& c, std::ostream* out) { *out << c.fixture; }
};

// Nellymoser fills bins without bits with noise of the tick: both decodes see one tick.
class VoicePcmConversionTest : public CodecHeapParamTest<Conversion>
{
protected:
    void SetUp() override { platform::host::Clock::setCurrent(&clock_); }
    void TearDown() override { platform::host::Clock::setCurrent(nullptr); }

    platform::host::ManualClock clock_;
};

TEST_P(VoicePcmConversionTest, DecodesAndStretchesToAStandardRate)
{
    const Conversion& c = GetParam();
    const auto packets = fixturePackets(std::string(c.fixture) + ".packets");
    ASSERT_FALSE(packets.empty());
    std::vector<uint8_t> data = packets[1];
    if (c.blocksOf64) {
        data.clear();
        for (const auto& packet : packets)
            data.insert(data.end(), packet.begin(), packet.end());
        data.resize(c.blocksOf64 * 64 + 10); // a partial block is left out
    }
    const auto reference = referenceDecode(c.header & 0xf0, {data}, 4096);

    VoicePcmConverter converter;
    bool changed = false;
    StreamMessage* out = converter.convert(audioMessage(c.header, data, 1234), changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(out->payloadSize(), 1 + 2 * c.expectedSamples);
    EXPECT_EQ(out->payload()[0], c.expectedHeader);
    EXPECT_EQ(out->timestamp, 1234u);
    const auto samples = samplesOf(*out);
    ASSERT_EQ(int32_t(samples.size()), c.expectedSamples);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(samples.front(), reference.front());
    EXPECT_EQ(samples.back(), reference.back());
    // Each output sample lies between the two input samples around its position.
    const double step = double(reference.size()) / double(samples.size());
    for (size_t i = 1; i + 1 < samples.size(); ++i) {
        const auto k = size_t(double(i) * step);
        const int16_t low = std::min(reference[k], reference[std::min(k + 1, reference.size() - 1)]);
        const int16_t high = std::max(reference[k], reference[std::min(k + 1, reference.size() - 1)]);
        ASSERT_TRUE(samples[i] >= low && samples[i] <= high) << i;
    }
    out->release();
}

INSTANTIATE_TEST_SUITE_P(Codecs, VoicePcmConversionTest,
                         testing::Values(
                             // 129 bytes: two blocks become 704 samples at 11025 Hz.
                             Conversion {"nelly_chirp8000", 0x52, 2, 6, 704},
                             // 161 bytes: 160 samples become 160 x 11025 / 8000.
                             Conversion {"alaw", 0x72, 0, 6, 220}, Conversion {"ulaw", 0x82, 0, 6, 220},
                             // Two wideband frames, 640 samples, at 22050 Hz.
                             Conversion {"speex", 0xb2, 0, 10, 882}));

using VoicePcmConverterTest = CodecHeapTest;

TEST_F(VoicePcmConverterTest, OtherCodecsPassAndTheDecoderStays)
{
    const auto packets = fixturePackets("alaw.packets");
    VoicePcmConverter converter;
    bool changed = true;
    StreamMessage* first = converter.convert(audioMessage(0x72, packets[0]), changed);
    first->release();

    for (uint8_t header : {uint8_t(0x2f), uint8_t(0xaf), uint8_t(0x62)}) {
        StreamMessage* other = audioMessage(header, {1, 2, 3});
        EXPECT_EQ(converter.convert(other, changed), other);
        EXPECT_FALSE(changed);
        other->release();
    }

    // The second packet continues from the first through the decoder's 30-sample lag.
    const auto continued = referenceDecode(112, {packets[0], packets[1]}, 160);
    const auto fresh = referenceDecode(112, {packets[1]}, 160);
    ASSERT_NE(continued.front(), fresh.front());
    StreamMessage* second = converter.convert(audioMessage(0x72, packets[1]), changed);
    EXPECT_EQ(samplesOf(*second).front(), continued.front());
    second->release();
}

TEST_F(VoicePcmConverterTest, StretchesInPlace)
{
    struct Case
    {
        std::vector<int16_t> samples;
        int32_t input;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        // The ends stay, the middle falls at input positions 0.5 and 1.0.
        {{100, 200, 0, 0}, 2, {100, 150, 200, 200}},
        {{-100, 101, 0, 0}, 2, {-100, 0, 101, 101}},
        {{5, 6, 7}, 3, {5, 6, 7}},
        // Past a doubling the tail holds the last input sample.
        {{0, 80, 0, 0, 0, 0, 0, 0}, 2, {0, 20, 40, 60, 80, 80, 80, 80}},
        {{7, 8}, 0, {7, 8}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> samples = c.samples;
        upsampleLinear(samples.data(), c.input, c.input ? int32_t(samples.size()) : 0);
        EXPECT_EQ(samples, c.expected);
    }
}

} // namespace
} // namespace media
