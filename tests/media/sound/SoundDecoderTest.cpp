#include "media/sound/AdpcmDecoder.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundDecoderSet.h"
#include "sound/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace media {
namespace {

std::vector<uint8_t> readFixture(const std::string& name)
{
    std::ifstream in(std::string(MEDIA_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int16_t> asSamples(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

SoundData describe(uint32_t format, const std::vector<uint8_t>& bytes, int32_t sampleCount)
{
    SoundData sound;
    sound.format = format;
    sound.data = bytes.data();
    sound.length = int32_t(bytes.size());
    sound.sampleCount = sampleCount;
    return sound;
}

struct AdpcmFixture
{
    const char* name;
    uint32_t format;
    friend void PrintTo(const AdpcmFixture& fixture, std::ostream* out) { *out << fixture.name; }
};

class AdpcmFixtureTest : public testing::TestWithParam<AdpcmFixture> {};

// ffmpeg's encoder writes 4-bit codes; both fixtures span several 4096-frame blocks.
TEST_P(AdpcmFixtureTest, DecodesAsTheReferenceDecoderAcrossBlocks)
{
    const auto stream = readFixture(std::string(GetParam().name) + ".adpcm");
    const auto expected = asSamples(readFixture(std::string(GetParam().name) + ".pcm"));
    const int channels = soundformat::channels(GetParam().format);
    const int32_t frames = int32_t(expected.size()) / channels;
    ASSERT_GT(frames, 2 * AdpcmDecoder::kBlockFrames);

    SoundData sound = describe(GetParam().format, stream, frames);
    auto decoder = SoundDecoder::create(soundformat::kAdpcm);
    decoder->setup(&sound, true, false);
    std::vector<int16_t> decoded(expected.size());
    // Odd pieces, so block boundaries fall inside requests.
    for (int32_t at = 0; at < frames;) {
        const int32_t piece = std::min(frames - at, 1000);
        ASSERT_EQ(decoder->decode(decoded.data() + at * channels, piece, 0), piece);
        at += piece;
    }
    EXPECT_EQ(decoded, expected);
}

TEST_P(AdpcmFixtureTest, SkippingEqualsDecodingAndDropping)
{
    const auto stream = readFixture(std::string(GetParam().name) + ".adpcm");
    const int channels = soundformat::channels(GetParam().format);
    SoundData sound = describe(GetParam().format, stream, 0);
    constexpr int32_t kSkip = 10000;
    constexpr int32_t kAfter = 3000;

    auto decoded = SoundDecoder::create(soundformat::kAdpcm);
    decoded->setup(&sound, true, false);
    std::vector<int16_t> all((kSkip + kAfter) * channels);
    decoded->decode(all.data(), kSkip + kAfter, 0);

    for (int32_t firstPiece : {kSkip, 1234}) {
        auto skipped = SoundDecoder::create(soundformat::kAdpcm);
        skipped->setup(&sound, true, false);
        EXPECT_EQ(skipped->decode(nullptr, firstPiece, 0), firstPiece);
        if (firstPiece < kSkip) {
            std::vector<int16_t> dropped((kSkip - firstPiece) * channels);
            skipped->decode(dropped.data(), kSkip - firstPiece, 0);
        }
        std::vector<int16_t> rest(kAfter * channels);
        skipped->decode(rest.data(), kAfter, 0);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + kSkip * channels)) << firstPiece;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AdpcmFixtureTest,
                         testing::Values(AdpcmFixture{"adpcm_mono", 0x1a}, AdpcmFixture{"adpcm_stereo", 0x17}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 5-bit mono stream: a header near full scale, then the largest positive code twice and the
// largest negative code once.
TEST(AdpcmDecoderTest, ClampsThePredictorAndTheStepIndex)
{
    // bits: 11 (code size 5) | 0x7ff0 | 63 (index) | 01111 | 01111 | 11111, padded. The index
    // climbs 63 -> 79 -> 95, which must clamp to 88.
    std::string bits = "11" "0111111111110000" "111111" "01111" "01111" "11111";
    bits.resize((bits.size() + 7) / 8 * 8, '0');
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < bits.size(); i += 8)
        bytes.push_back(uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2)));
    SoundData sound = describe(0x12, bytes, 4);
    AdpcmDecoder decoder;
    decoder.setup(&sound, true, false);
    int16_t samples[4] = {};
    decoder.decode(samples, 4, 0);
    EXPECT_EQ(samples[0], 0x7ff0);
    EXPECT_EQ(samples[1], 32767);
    EXPECT_EQ(samples[2], 32767);
    // Step 32767 (index 88): the full negative swing.
    EXPECT_EQ(samples[3], 32767 - (32767 + 16383 + 8191 + 4095 + 2047));
}

TEST(AdpcmDecoderTest, EightBitDescriptorGivesNoSound)
{
    const std::vector<uint8_t> bytes(64, 0x55);
    SoundData sound = describe(0x10, bytes, 100);
    AdpcmDecoder decoder;
    decoder.setup(&sound, true, false);
    int16_t samples[100];
    EXPECT_EQ(decoder.decode(samples, 100, 0), 0);
}

using SoundDecoderTest = voicetest::CodecHeapTest;

TEST_F(SoundDecoderTest, FactoryAndFormatTestAgree)
{
    for (uint32_t codec : {0u, 16u, 32u, 48u, 64u, 112u, 160u, 176u, 256u, 512u}) {
        const bool made = SoundDecoder::create(codec) != nullptr;
        EXPECT_EQ(SoundDecoder::isFormatSupported(codec | 0xf), made) << codec;
    }
    EXPECT_EQ(SoundDecoder::create(soundformat::kAac), nullptr);
    EXPECT_FALSE(SoundDecoder::isFormatSupported(soundformat::kAac | 0xf));
    SoundDecoderSet set;
    EXPECT_EQ(set.get(32, 0), nullptr);
    SoundDecoder* mp3 = set.get(32, 1);
    EXPECT_NE(mp3, nullptr);
    EXPECT_EQ(set.get(32, 0), mp3);
    EXPECT_EQ(set.get(160, 1), nullptr);
}

TEST(PcmDecoderTest, StopsAtTheSampleCountAndCopiesWhatTheDataHolds)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    SoundData sound = describe(0x02, bytes, 4); // mono 16-bit: 3 frames of data, 4 claimed
    auto decoder = SoundDecoder::create(0);
    decoder->setup(&sound, true, false);
    uint8_t out[10] = {};
    EXPECT_EQ(decoder->decode(out, 5, 0), 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(decoder->decode(out, 5, 0), 0);
}

TEST(SoundDataTest, ClampSampleCountOnlyLowers)
{
    const std::vector<uint8_t> pcm(400);
    const std::vector<uint8_t> adpcm(100, 0x80); // code size 4: 200 mono frames
    struct Case
    {
        uint32_t format;
        const std::vector<uint8_t>* data;
        int32_t stored;
        int32_t expected;
    } cases[] = {
        {0x03, &pcm, 500, 100}, {0x03, &pcm, 50, 50}, {0x02, &pcm, 300, 200},
        {0x12, &adpcm, 1000, 200}, {0x12, &adpcm, 150, 150}, {0xa2, &pcm, 9999, 9999},
    };
    for (const Case& c : cases) {
        SoundData sound = describe(c.format, *c.data, c.stored);
        sound.clampSampleCount();
        EXPECT_EQ(sound.sampleCount, c.expected) << c.format << " " << c.stored;
    }
}

} // namespace
} // namespace media
