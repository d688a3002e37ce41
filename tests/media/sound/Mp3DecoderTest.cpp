#include "display/MpegAudioFrame.h"
#include "media/sound/Mp3Decoder.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace media {
namespace {

std::vector<uint8_t> readMp3(int rate)
{
    std::ifstream in(std::string(MEDIA_FIXTURE_DIR) + "/sweep" + std::to_string(rate) + ".mp3", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Decoded
{
    SoundData sound;
    std::unique_ptr<SoundDecoder> decoder;

    Decoded(const std::vector<uint8_t>& bytes, uint32_t format, int32_t seekSamples = 0)
    {
        sound.format = format;
        sound.data = bytes.data();
        sound.length = int32_t(bytes.size());
        sound.sampleCount = 0x7fffffff;
        sound.seekSamples = seekSamples;
        decoder = SoundDecoder::create(soundformat::kMp3);
        decoder->setup(&sound, true, true);
    }

    std::vector<int16_t> frames(int32_t count)
    {
        std::vector<int16_t> samples(size_t(count) * soundformat::channels(sound.format));
        samples.resize(size_t(decoder->decode(samples.data(), count, 0)) * soundformat::channels(sound.format));
        return samples;
    }
};

int zeroCrossings(const std::vector<int16_t>& samples)
{
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings;
}

TEST(Mp3HeaderTest, RefusesFreeFormatAndReservedFields)
{
    struct Case
    {
        uint8_t bytes[4];
        bool valid;
        int32_t rate;
        int32_t samples;
    } cases[] = {
        {{0xff, 0xfb, 0x90, 0x64}, true, 44100, 1152},  // MPEG-1 layer III 128 kbit/s
        {{0xff, 0xf3, 0x80, 0xc4}, true, 22050, 576},   // MPEG-2 layer III, mono
        {{0xff, 0xe3, 0x80, 0xc4}, true, 11025, 576},   // MPEG-2.5
        {{0xff, 0xfb, 0x00, 0x64}, false, 0, 0},        // free format
        {{0xff, 0xfb, 0xf0, 0x64}, false, 0, 0},        // bitrate index 15
        {{0xff, 0xfb, 0x9c, 0x64}, false, 0, 0},        // rate index 3
        {{0xff, 0xeb, 0x90, 0x64}, false, 0, 0},        // reserved version
        {{0xff, 0xf9, 0x90, 0x64}, false, 0, 0},        // reserved layer
    };
    for (const Case& c : cases) {
        display::MpegAudioFrame frame;
        EXPECT_EQ(display::MpegAudioFrame::parse(c.bytes, frame), c.valid) << int(c.bytes[1]) << " " << int(c.bytes[2]);
        if (c.valid) {
            EXPECT_EQ(frame.sampleRate, c.rate);
            EXPECT_EQ(frame.samples, c.samples);
        }
    }
}

TEST(Mp3DecoderTest, AnyMpegVersionPlaysAtItsSpeedInAFullRateDescriptor)
{
    for (int rate : {11025, 22050}) {
        const auto bytes = readMp3(rate);
        const uint32_t ownRate = rate == 11025 ? 0x26 : 0x2a;
        Decoded native(bytes, ownRate);
        Decoded doubled(bytes, 0x2e);
        const int32_t scale = 44100 / rate;
        EXPECT_EQ(doubled.sound.sampleCount, native.sound.sampleCount * scale) << rate;
        const auto slow = native.frames(native.sound.sampleCount);
        const auto fast = doubled.frames(doubled.sound.sampleCount);
        EXPECT_NEAR(double(fast.size()), double(slow.size()) * scale, 32.0 * scale) << rate;
        // Same pitch: the sweep crosses zero as often at either rate.
        EXPECT_NEAR(zeroCrossings(fast), zeroCrossings(slow), zeroCrossings(slow) / 100 + 4) << rate;
    }
}

TEST(Mp3DecoderTest, SeekSamplesAreDroppedExactly)
{
    const auto bytes = readMp3(22050);
    Decoded whole(bytes, 0x2a);
    const auto all = whole.frames(8000);
    Decoded seeking(bytes, 0x2a, 1500);
    const auto rest = seeking.frames(8000 - 1500);
    ASSERT_EQ(rest.size(), size_t(8000 - 1500));
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + 1500));
}

TEST(Mp3DecoderTest, LongSkipDecodesOnlyItsWarmUpAndMatchesDecodingThrough)
{
    const auto bytes = readMp3(44100);
    constexpr int32_t kSkip = 441000;
    constexpr int32_t kCompare = 4410;
    Decoded whole(bytes, 0x2f);
    whole.frames(kSkip);
    const auto expected = whole.frames(kCompare);
    Decoded skipping(bytes, 0x2f);
    EXPECT_EQ(skipping.decoder->decode(nullptr, kSkip, 0), kSkip);
    const auto after = skipping.frames(kCompare);
    // Ten seconds are passed over by their headers: only the warm-up before the target is
    // decoded, from the start of its MPEG frame, then what was asked for and the rest of its frame.
    const int64_t decoded = static_cast<Mp3Decoder*>(skipping.decoder.get())->sourceFramesDecoded();
    EXPECT_GE(decoded, Mp3Decoder::kWarmUpFrames + kCompare) << decoded;
    EXPECT_LE(decoded, Mp3Decoder::kWarmUpFrames + kCompare + 2 * 1152) << decoded;
    ASSERT_EQ(after.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < after.size(); ++i)
        worst = std::max(worst, std::abs(after[i] - expected[i]));
    EXPECT_LE(worst, 2);
}

TEST(Mp3DecoderTest, TheLastFrameIsDecoded)
{
    const auto bytes = readMp3(44100);
    Decoded whole(bytes, 0x2f);
    const int32_t count = whole.sound.sampleCount;
    EXPECT_EQ(count % 1152, 0);
    EXPECT_EQ(int32_t(whole.frames(count + 5000).size()) / 2, count);
}

TEST(Mp3DecoderTest, ShortOrGarbageDataGivesSilence)
{
    const std::vector<uint8_t> garbage(3000, 0x5a);
    Decoded decoded(garbage, 0x2f);
    std::vector<int16_t> samples(2000, 77);
    decoded.decoder->decode(samples.data(), 1000, 0);
    EXPECT_EQ(samples, std::vector<int16_t>(2000, 0));
}

} // namespace
} // namespace media
