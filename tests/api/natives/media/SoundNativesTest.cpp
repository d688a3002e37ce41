#include "api/natives/media/AudioPlaybackMode.h"
#include "api/natives/media/PcmSoundLoader.h"
#include "api/natives/media/SampleDataDecoder.h"
#include "api/natives/media/SoundExtractor.h"
#include "api/natives/media/SoundSpectrum.h"
#include "api/natives/media/SoundTransformValues.h"

#include "media/sound/SoundData.h"
#include "tests/media/sound/SoundMixTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace api::testing {
namespace {

using media::SoundData;

std::vector<uint8_t> bigEndianFloats(const std::vector<float>& values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        uint32_t word;
        std::memcpy(&word, &values[i], 4);
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + size_t(b)] = uint8_t(word >> (24 - 8 * b));
    }
    return bytes;
}

std::vector<uint8_t> bigEndianShorts(const std::vector<int16_t>& values)
{
    std::vector<uint8_t> bytes;
    for (int16_t value : values) {
        bytes.push_back(uint8_t(uint16_t(value) >> 8));
        bytes.push_back(uint8_t(value));
    }
    return bytes;
}

TEST(SoundLengthTest, MillisecondsFollowTheRateAndTheLoadState)
{
    const struct {
        uint32_t format;
        int32_t sampleCount;
        uint8_t complete;
        int32_t mp3Rate;
        int64_t framesSoFar;
        int32_t version;
        double ms;
    } cases[] = {
        {0x06, 11025, 1, 0, 0, 10, 1000},                                     // 11 kHz embedded
        {0x02, 5512, 1, 0, 0, 10, 5512 * 8 / 44.1},                           // 5.5 kHz counts as 5512.5
        {0x2F, 44100, 1, 22050, 0, 10, 1000},                                 // MP3 count is at 44.1 kHz
        {0x2F, SoundExtractor::kUnknownSampleCount, 1, 44100, 999, 10, 0},   // complete without a count
        {0, SoundExtractor::kUnknownSampleCount, 0, 0, 999, 10, 0},           // no format yet
        {0x2F, SoundExtractor::kUnknownSampleCount, 0, 22050, 44100, 10, 1000},
        {0x2F, SoundExtractor::kUnknownSampleCount, 0, 22050, 22050, 9, 1000},
    };
    for (const auto& c : cases) {
        SoundData sound;
        sound.format = c.format;
        sound.sampleCount = c.sampleCount;
        sound.complete = c.complete;
        EXPECT_DOUBLE_EQ(SoundExtractor::lengthMs(sound, c.mp3Rate, c.framesSoFar, c.version), c.ms)
            << c.format << " " << c.sampleCount << " v" << c.version;
    }
}

TEST(SoundExtractTest, LowRateFramesAreHeldUpToFullRateAndReadingGoesOn)
{
    // 22 kHz 16-bit mono little-endian PCM: frame i holds i.
    std::vector<int16_t> samples(3000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i);
    SoundData sound;
    sound.format = 0x3A;
    sound.data = reinterpret_cast<const uint8_t*>(samples.data());
    sound.length = int32_t(samples.size() * 2);
    sound.sampleCount = int32_t(samples.size());
    SoundExtractor extractor;
    std::vector<float> out;
    EXPECT_EQ(extractor.extract(sound, 4410, 0, out), 4410);
    ASSERT_EQ(out.size(), 2u * 4410);
    // Frame 100 lands at 44.1 kHz frames 200 and 201, on both sides.
    for (size_t at : {400u, 401u, 402u, 403u})
        EXPECT_FLOAT_EQ(out[at], 100 / 32768.0f) << at;
    EXPECT_EQ(extractor.position(), 2205);

    // A negative start reads on; the decoder running dry ends the count early.
    out.clear();
    EXPECT_EQ(extractor.extract(sound, 10000, -1, out), 2 * (3000 - 2205));
    EXPECT_FLOAT_EQ(out[0], 2205 / 32768.0f);
    // A start elsewhere seeks.
    out.clear();
    EXPECT_EQ(extractor.extract(sound, 2, 7, out), 2);
    EXPECT_FLOAT_EQ(out[0], 7 / 32768.0f);
    out.clear();
    EXPECT_EQ(extractor.extract(sound, 0, 0, out), 0);
}

TEST(PcmSoundLoaderTest, ArgumentsAreCheckedBeforeAnythingChanges)
{
    PcmSoundLoader::SampleFormat format;
    EXPECT_EQ(PcmSoundLoader::parseFormat("double", format), 2005);
    EXPECT_EQ(PcmSoundLoader::parseFormat("short", format), 0);
    EXPECT_EQ(format, PcmSoundLoader::SampleFormat::kShort);

    PcmSoundLoader::Request request;
    request.samples = 100;
    request.stereo = false;
    request.format = PcmSoundLoader::SampleFormat::kFloat;
    request.contentVersion = 20;
    request.bytesAvailable = 400;
    // Too long for old content: no effect, no error; this must run before newer content uses it.
    request.sampleRate = 1.0001;
    request.samples = 20000;
    EXPECT_EQ(PcmSoundLoader::check(request), PcmSoundLoader::kIgnored);
    request.samples = 100;

    const struct {
        double rate;
        int32_t error;
    } rates[] = {{1, 2084}, {96001, 2084}, {std::nan(""), 2084}, {1.5, 0}, {96000, 0}};
    for (const auto& c : rates) {
        request.sampleRate = c.rate;
        EXPECT_EQ(PcmSoundLoader::check(request), c.error) << c.rate;
    }
    request.sampleRate = 44100;
    // Float samples take four bytes each: 100 of them need 400.
    request.bytesAvailable = 399;
    EXPECT_EQ(PcmSoundLoader::check(request), 2084);
    request.format = PcmSoundLoader::SampleFormat::kShort;
    EXPECT_EQ(PcmSoundLoader::check(request), 0);
    request.samples = 0;
    EXPECT_EQ(PcmSoundLoader::check(request), 2084);

    // 1800 s at 44.1 kHz is the most one call may ask for from version 21 on; from then on older
    // content is held to it too.
    request.contentVersion = 21;
    request.samples = 1800 * 44100 + 1;
    request.bytesAvailable = uint64_t(request.samples) * 2;
    EXPECT_EQ(PcmSoundLoader::check(request), 3767);
    request.samples = 1800 * 44100;
    EXPECT_EQ(PcmSoundLoader::check(request), 0);
    request.contentVersion = 20;
    request.samples = 1800 * 44100 + 1;
    EXPECT_EQ(PcmSoundLoader::check(request), PcmSoundLoader::kIgnored);
}

TEST(PcmSoundLoaderTest, FullRateMonoIsDelayedByTheRingAndCopiedToBothSides)
{
    PcmSoundLoader::Request request;
    request.samples = 100;
    request.stereo = false;
    request.format = PcmSoundLoader::SampleFormat::kShort;
    request.sampleRate = 44100;
    std::vector<int16_t> input(100);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = int16_t(1000 + i);
    const std::vector<uint8_t> bytes = bigEndianShorts(input);
    request.bytesAvailable = bytes.size();
    const std::vector<int16_t> out = PcmSoundLoader::resample(request, bytes.data());
    ASSERT_EQ(out.size(), 200u);
    for (size_t frame = 0; frame < 31; ++frame)
        EXPECT_EQ(out[frame * 2], 0) << frame;
    for (size_t frame = 31; frame < 100; ++frame) {
        EXPECT_EQ(out[frame * 2], 1000 + int(frame) - 31) << frame;
        EXPECT_EQ(out[frame * 2 + 1], out[frame * 2]) << frame;
    }
}

TEST(PcmSoundLoaderTest, FilteredRatesKeepALevelAndStretchTheLength)
{
    // A steady level passes every filtered rate unchanged once the ring is full (each filter
    // row sums to 1); the output is as long as the rate asks.
    for (double rate : {22050.0, 8000.0, 48000.0, 44100.4}) {
        PcmSoundLoader::Request request;
        request.samples = 4000;
        request.stereo = true;
        request.format = PcmSoundLoader::SampleFormat::kFloat;
        request.sampleRate = rate;
        std::vector<float> input(8000);
        for (size_t i = 0; i < input.size(); i += 2) {
            input[i] = 0.25f;
            input[i + 1] = -0.5f;
        }
        const std::vector<uint8_t> bytes = bigEndianFloats(input);
        request.bytesAvailable = bytes.size();
        const std::vector<int16_t> out = PcmSoundLoader::resample(request, bytes.data());
        ASSERT_EQ(out.size(), 2 * size_t(std::floor(4000 * 44100 / rate))) << rate;
        const size_t middle = out.size() / 4 * 2;
        EXPECT_NEAR(out[middle], 8192, 2) << rate;
        EXPECT_NEAR(out[middle + 1], -16384, 2) << rate;
    }
}

TEST(SampleDataDecoderTest, ListenerOutputIsJudgedByItsSize)
{
    using Delivery = SampleDataDecoder::Delivery;
    const struct {
        uint32_t written;
        uint32_t length;
        Delivery delivery;
    } cases[] = {
        {65536, 65536, Delivery::kMore},    // 8192 frames
        {65537, 65537, Delivery::kInvalid}, // one byte more
        {65536, 65544, Delivery::kInvalid}, // whole frames, but the buffer is too long
        {12, 12, Delivery::kInvalid},       // not whole frames
        {8000, 8000, Delivery::kLast},      // 1000 frames: no further event
        {16384, 16384, Delivery::kMore},
        {0, 0, Delivery::kNothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SampleDataDecoder::classify(c.written, c.length), c.delivery) << c.written << " " << c.length;
}

std::vector<uint8_t> rampFrames(int32_t first, int32_t count)
{
    std::vector<float> values;
    for (int32_t i = 0; i < count; ++i) {
        values.push_back(float(first + i) / 32768.0f);
        values.push_back(-float(first + i) / 32768.0f);
    }
    return bigEndianFloats(values);
}

std::vector<int16_t> readFrames(SampleDataDecoder& decoder, int32_t count)
{
    std::vector<int16_t> out(size_t(count) * 2);
    EXPECT_EQ(decoder.decode(out.data(), count, 0), count);
    return out;
}

TEST(SampleDataDecoderTest, RingKeepsOrderAcrossWrapsAndGrowthAndNeverOverwrites)
{
    SampleDataDecoder decoder;
    SoundData sound;
    decoder.setup(&sound, true, false);
    decoder.append(rampFrames(0, 2048).data(), 2048, true, 4096);
    EXPECT_EQ(decoder.capacity(), 4096);
    std::vector<int16_t> out = readFrames(decoder, 1000);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1998], 999);
    EXPECT_EQ(out[1999], -999);
    // Wraps at the ring's end.
    decoder.append(rampFrames(2048, 2047).data(), 2047, true, 4096);
    EXPECT_EQ(decoder.framesAvailable(), 4095 - 1000);
    // Full but for the spare slot: only that much is taken, nothing unread is lost.
    decoder.append(rampFrames(4095, 2048).data(), 2048, true, 4096);
    EXPECT_EQ(decoder.framesAvailable(), 4095);
    // A larger delivery grows the ring with the unread frames moved to its front, in order.
    decoder.append(rampFrames(5095, 8192).data(), 8192, true, 4096);
    EXPECT_GT(decoder.capacity(), 4096);
    const int32_t available = decoder.framesAvailable();
    EXPECT_EQ(available, 4095 + 8192);
    out = readFrames(decoder, available);
    for (int32_t i = 0; i < available; ++i)
        ASSERT_EQ(out[size_t(i) * 2], int16_t(1000 + i)) << i;
    EXPECT_EQ(decoder.framesPlayed(), 1000 + available);
}

TEST(SampleDataDecoderTest, SilenceWhileStarvedThenEndWhenDone)
{
    SampleDataDecoder decoder;
    SoundData sound;
    std::vector<int16_t> out(64, 7);
    // Waiting for the first samples: nothing is played.
    EXPECT_EQ(decoder.decode(out.data(), 32, 0), 0);
    decoder.setup(&sound, true, false);
    decoder.append(rampFrames(100, 8).data(), 8, true, 0);
    EXPECT_EQ(decoder.decode(out.data(), 32, 0), 8);
    EXPECT_EQ(decoder.decode(out.data(), 32, 0), 32);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[63], 0);
    EXPECT_FALSE(decoder.sourceFinished());
    decoder.markDone();
    EXPECT_EQ(decoder.decode(out.data(), 32, 0), 0);
    EXPECT_TRUE(decoder.sourceFinished());
    EXPECT_FALSE(decoder.wantsMore());
}

// A player whose dynamic sounds get the sample-data decoder, as the script sound player's do.
class SampleDataPlayer final : public media::soundtest::TestPlayer
{
public:
    std::unique_ptr<media::SoundDecoder> createSoundDecoder(uint32_t codecId) override
    {
        if (codecId != media::soundformat::kDynamicSource)
            return SoundPlayer::createSoundDecoder(codecId);
        auto decoder = std::make_unique<SampleDataDecoder>();
        made = decoder.get();
        return decoder;
    }
    SampleDataDecoder* made = nullptr;
};

TEST(SampleDataDecoderTest, ALastShortDeliveryPlaysOutAndCompletesTheChannel)
{
    media::soundtest::RecordingMix mix;
    SampleDataPlayer player;
    SoundData sound;
    sound.format = 0x10F;
    sound.sampleCount = SoundExtractor::kUnknownSampleCount;
    sound.length = 0x7FFFFFFF;
    media::CSoundChannel* channel = media::soundtest::makeChannel(player, sound);
    channel->scriptChannel = &player;
    channel->loopCount = 0;
    ASSERT_TRUE(mix.addChannel(channel, 10));
    ASSERT_NE(player.made, nullptr);
    // 1000 frames are fewer than a full delivery: the pump marks the source done.
    player.made->append(rampFrames(1, 1000).data(), 1000, true, 4096);
    player.made->markDone();
    const std::vector<int16_t> out = mix.run(2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2 * 999], 1000);
    EXPECT_EQ(out[2 * 1000], 0);
    mix.removeStopped();
    ASSERT_EQ(player.completions.size(), 1u);
    EXPECT_EQ(player.completions[0], channel);
    channel->release();
}

TEST(SoundSpectrumTest, WaveformReadsBySourceIndex)
{
    int16_t left[512];
    int16_t right[512];
    for (int i = 0; i < 512; ++i) {
        left[i] = int16_t(i * 64);
        right[i] = int16_t(-i * 64);
    }
    float out[SoundSpectrum::kOutputValues];
    SoundSpectrum::compute(left, right, false, 0, out);
    // Every second sample: the 256 values span all 512.
    EXPECT_FLOAT_EQ(out[255], 510 * 64 / 32768.0f);
    EXPECT_FLOAT_EQ(out[256 + 1], -2 * 64 / 32768.0f);
    SoundSpectrum::compute(left, right, false, 4, out);
    // Stretch 4 writes each sample three times in a row.
    EXPECT_FLOAT_EQ(out[0], out[2]);
    EXPECT_NE(out[2], out[3]);
    EXPECT_FLOAT_EQ(out[3], 64 / 32768.0f);
    SoundSpectrum::compute(left, right, false, 1, out);
    EXPECT_FLOAT_EQ(out[255], 255 * 64 / 32768.0f);
}

TEST(SoundSpectrumTest, FftGivesQuarterLogMagnitudes)
{
    int16_t silent[512] = {};
    float out[SoundSpectrum::kOutputValues];
    SoundSpectrum::compute(silent, silent, true, 0, out);
    for (float value : out)
        ASSERT_EQ(value, 0.0f);

    // A cosine of 8 cycles in 512 samples at amplitude 0.5 peaks at point 32 of 2048 with
    // 512 x 0.5 / 2 = 128: 0.25 x ln 128.
    int16_t cosine[512];
    for (int i = 0; i < 512; ++i)
        cosine[i] = int16_t(std::lrint(16384 * std::cos(2 * M_PI * 8 * i / 512)));
    SoundSpectrum::compute(cosine, silent, true, 1, out);
    EXPECT_NEAR(out[32], 0.25 * std::log(128.0), 1e-3);
    EXPECT_EQ(out[256 + 32], 0.0f);
}

TEST(SoundTransformValuesTest, PercentagesTruncateAndFieldsGoByName)
{
    SoundTransformValues values;
    values.volume = 0.505;
    values.leftToRight = 0.25;
    values.rightToLeft = -0.75;
    const media::SoundXform transform = values.toXform();
    EXPECT_EQ(transform.volume, 50);
    EXPECT_EQ(transform.leftToRight, 25);
    EXPECT_EQ(transform.rightToLeft, -75);
    const SoundTransformValues back = SoundTransformValues::fromXform(transform);
    EXPECT_EQ(back.volume, 0.5);
    EXPECT_EQ(back.leftToRight, 0.25);
    EXPECT_EQ(back.rightToLeft, -0.75);
    values.volume = std::nan("");
    EXPECT_EQ(values.toXform().volume, 0);
}

TEST(AudioPlaybackModeTest, AmbientNeedsARootOfVersion23)
{
    EXPECT_EQ(AudioPlaybackMode::fromName("media", 10), 0);
    EXPECT_EQ(AudioPlaybackMode::fromName("voice", 10), 1);
    EXPECT_EQ(AudioPlaybackMode::fromName("ambient", 22), -1);
    EXPECT_EQ(AudioPlaybackMode::fromName("ambient", 23), 2);
    EXPECT_EQ(AudioPlaybackMode::fromName("Media", 23), -1);
    EXPECT_STREQ(AudioPlaybackMode::nameOf(2), "ambient");
    EXPECT_EQ(AudioPlaybackMode::nameOf(3), nullptr);
}

} // namespace
} // namespace api::testing
