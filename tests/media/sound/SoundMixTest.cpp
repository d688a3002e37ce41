#include "SoundMixTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace media {
namespace {

using soundtest::RecordingMix;
using soundtest::TestPlayer;
using soundtest::makeChannel;
using soundtest::pcmSound;

std::vector<uint8_t> stereo16(int32_t frames, int16_t left, int16_t right)
{
    std::vector<uint8_t> bytes(size_t(frames) * 4);
    for (int32_t i = 0; i < frames; ++i) {
        std::memcpy(&bytes[size_t(i) * 4], &left, 2);
        std::memcpy(&bytes[size_t(i) * 4 + 2], &right, 2);
    }
    return bytes;
}

struct Admission
{
    RecordingMix mix;
    TestPlayer player;
    std::vector<uint8_t> bytes = stereo16(44100, 1000, 1000);
    std::vector<std::unique_ptr<SoundData>> sounds;

    // Starts a fresh sound; answers whether the mixer admitted it. The starter's reference is
    // dropped either way.
    bool start(int32_t version, uint8_t sync = 0, SoundData* sound = nullptr)
    {
        if (!sound) {
            sounds.push_back(std::make_unique<SoundData>(pcmSound(0x0f, bytes)));
            sound = sounds.back().get();
        }
        CSoundChannel* channel = makeChannel(player, *sound);
        channel->syncFlags = sync;
        const bool admitted = mix.addChannel(channel, version);
        channel->release();
        return admitted;
    }

    int live() const
    {
        int count = 0;
        for (CSoundChannel* channel = mix.channels(); channel; channel = channel->next)
            ++count;
        return count;
    }
};

TEST(SoundMixAdmissionTest, OldContentIsLimitedToEightChannelsAndEveryoneToThirtyTwo)
{
    Admission a;
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(a.start(7));
    EXPECT_TRUE(a.start(7)); // the eighth old one: 7 old are live
    EXPECT_FALSE(a.start(7));
    EXPECT_TRUE(a.start(9));
    while (a.live() < 32)
        ASSERT_TRUE(a.start(10));
    EXPECT_FALSE(a.start(10));
    EXPECT_EQ(a.live(), 32);
}

TEST(SoundMixAdmissionTest, SyncStopStopsItsSoundEvenWhenFull)
{
    Admission a;
    SoundData shared = pcmSound(0x0f, a.bytes);
    ASSERT_TRUE(a.start(10, 0, &shared));
    while (a.live() < 32)
        ASSERT_TRUE(a.start(10));
    EXPECT_TRUE(a.mix.isPlaying(&shared));
    EXPECT_FALSE(a.start(10, CSoundChannel::kSyncStop, &shared));
    EXPECT_FALSE(a.mix.isPlaying(&shared));
    EXPECT_EQ(a.live(), 31);
}

TEST(SoundMixAdmissionTest, SyncNoMultipleAndEmptyRangesStartNothing)
{
    Admission a;
    SoundData shared = pcmSound(0x0f, a.bytes);
    ASSERT_TRUE(a.start(10, CSoundChannel::kSyncNoMultiple, &shared));
    EXPECT_FALSE(a.start(10, CSoundChannel::kSyncNoMultiple, &shared));
    EXPECT_TRUE(a.start(10, 0, &shared));

    for (auto [in, out] : {std::pair{5000, 5000}, {44100, CSoundChannel::kNoOutPoint}, {50000, 60000}}) {
        CSoundChannel* channel = makeChannel(a.player, shared);
        channel->inPoint = in;
        channel->outPoint = out;
        EXPECT_FALSE(a.mix.addChannel(channel, 10)) << in << " " << out;
        channel->release();
    }
    EXPECT_EQ(a.live(), 2);
}

TEST(SoundMixAdmissionTest, PositionStartsAtTheInPoint)
{
    Admission a;
    SoundData sound = pcmSound(0x0f, a.bytes);
    CSoundChannel* channel = makeChannel(a.player, sound);
    channel->inPoint = 4410;
    ASSERT_TRUE(a.mix.addChannel(channel, 10));
    EXPECT_DOUBLE_EQ(channel->positionMs(), 100.0);
    channel->release();
}

// One player's timeline and script sides share a state: the mixer pauses and resumes them as one
// and tells the state when sound starts and stops running.
TEST(SoundMixPauseTest, PausingClosesTheOutputOnlyForTheOnePlayingPlayerAndResumingFadesIn)
{
    struct CountingState final : PlayerSoundState {
        void soundStarted() override { ++running; }
        void soundStopped() override { --running; }
        int running = 0;
    } state;
    RecordingMix mix;
    TestPlayer timelines;
    TestPlayer scripts;
    TestPlayer other;
    timelines.sharePlayerState(state);
    scripts.sharePlayerState(state);
    const std::vector<uint8_t> bytes = stereo16(44100, 1000, 1000);
    SoundData sound = pcmSound(0x0f, bytes);
    CSoundChannel* first = makeChannel(timelines, sound);
    CSoundChannel* second = makeChannel(scripts, sound);
    CSoundChannel* foreign = makeChannel(other, sound);
    ASSERT_TRUE(mix.addChannel(first, 10));
    ASSERT_TRUE(mix.addChannel(second, 10));
    EXPECT_EQ(state.running, 2);

    // Another player's channel keeps the output open; the paused player's channels are skipped.
    ASSERT_TRUE(mix.addChannel(foreign, 10));
    mix.pausePlayer(&scripts);
    EXPECT_TRUE(mix.open);
    state.paused = true;
    const int32_t before = first->decodePosition;
    EXPECT_EQ(mix.run(1)[0], 1000);
    EXPECT_EQ(first->decodePosition, before);
    EXPECT_EQ(foreign->decodePosition, 1024);

    foreign->stop();
    first->fadeInPending = 0;
    mix.pausePlayer(&scripts);
    EXPECT_FALSE(mix.open);
    EXPECT_EQ(state.running, 1);
    mix.resumePlayer(&other);
    EXPECT_FALSE(mix.open);
    state.paused = false;
    mix.resumePlayer(&scripts);
    EXPECT_TRUE(mix.open);
    EXPECT_EQ(first->fadeInPending, 1);
    EXPECT_EQ(state.running, 2);
    EXPECT_EQ(mix.run(1)[0], 2000);
    EXPECT_EQ(first->decodePosition, before + 1024);

    for (CSoundChannel* channel : {first, second, foreign})
        channel->release();
}

// Three midpoint doublings with the join to the previous buffer, modelled in python3.
TEST(SoundMixingTest, LowRateEightBitMonoBecomesFullRateStereo)
{
    std::ifstream in(std::string(MEDIA_FIXTURE_DIR) + "/upsample5512.pcm", std::ios::binary);
    const std::vector<uint8_t> expectedBytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(expectedBytes.size(), 3u * 1024 * 4);
    std::vector<int16_t> expected(expectedBytes.size() / 2);
    std::memcpy(expected.data(), expectedBytes.data(), expectedBytes.size());

    std::vector<uint8_t> bytes(3 * 128);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * 37 + 11) & 0xff);
    RecordingMix mix;
    TestPlayer player;
    SoundData sound = pcmSound(0x00, bytes);
    CSoundChannel* channel = makeChannel(player, sound);
    ASSERT_TRUE(mix.addChannel(channel, 10));
    EXPECT_EQ(mix.run(3), expected);
    channel->release();
}

TEST(SoundMixingTest, FullScaleChannelsSaturate)
{
    for (int count : {2, 3}) {
        RecordingMix mix;
        TestPlayer player;
        const auto bytes = stereo16(2048, 30000, -30000);
        SoundData sound = pcmSound(0x0f, bytes);
        for (int i = 0; i < count; ++i) {
            CSoundChannel* channel = makeChannel(player, sound);
            ASSERT_TRUE(mix.addChannel(channel, 10));
            channel->release();
        }
        const auto out = mix.run(1);
        EXPECT_EQ(out[0], 32767) << count;
        EXPECT_EQ(out[1], -32768) << count;
        EXPECT_EQ(out[2047], -32768) << count;
    }
}

TEST(SoundMixingTest, LoopCountPlaysThatManyTimesAndZeroOnce)
{
    for (auto [loops, plays] : {std::pair{3, 3}, {0, 1}, {1, 1}}) {
        RecordingMix mix;
        TestPlayer player;
        const auto bytes = stereo16(300, 1000, 1000);
        SoundData sound = pcmSound(0x0f, bytes);
        CSoundChannel* channel = makeChannel(player, sound);
        channel->loopCount = loops;
        ASSERT_TRUE(mix.addChannel(channel, 10));
        const auto out = mix.run(3);
        int heard = 0;
        for (size_t i = 0; i < out.size(); i += 2)
            heard += out[i] != 0;
        EXPECT_EQ(heard, 300 * plays) << loops;
        // Flagged at its end; the player's step drops it.
        ASSERT_NE(mix.channels(), nullptr);
        EXPECT_TRUE(mix.channels()->stopRequested);
        mix.removeStopped();
        EXPECT_EQ(mix.channels(), nullptr) << loops;
        channel->release();
    }
}

TEST(SoundMixingTest, TransformsCombineAndSaturate)
{
    SoundXform half;
    half.volume = 50;
    EXPECT_EQ(SoundXform::concat(half, SoundXform()), half);
    EXPECT_EQ(SoundXform::concat(half, half).volume, 25);

    RecordingMix mix;
    TestPlayer player;
    player.transform = half;
    const auto bytes = stereo16(1024, 20000, -4000);
    SoundData sound = pcmSound(0x0f, bytes);
    CSoundChannel* channel = makeChannel(player, sound);
    channel->setTransform(half);
    ASSERT_TRUE(mix.addChannel(channel, 10));
    auto out = mix.run(1);
    EXPECT_EQ(out[0], 5000);
    EXPECT_EQ(out[1], -1000);

    SoundXform both;
    both.rightToLeft = 100;
    both.leftToRight = 100;
    int16_t samples[2] = {30000, 20000};
    SoundXform::apply(samples, 1, 0x0f, both);
    EXPECT_EQ(samples[0], 32767);
    EXPECT_EQ(samples[1], 32767);

    // Factors a script set to the ends of the integers: combined and applied, they saturate.
    SoundXform extreme;
    extreme.volume = INT32_MAX;
    extreme.leftToLeft = INT32_MAX;
    extreme.rightToRight = INT32_MIN;
    const SoundXform twice = SoundXform::concat(extreme, extreme);
    EXPECT_EQ(twice.volume, INT32_MAX);
    EXPECT_EQ(twice.leftToLeft, INT32_MAX);
    EXPECT_EQ(twice.rightToRight, INT32_MAX);
    EXPECT_EQ(twice.rightToLeft, 0);
    int16_t lowest[2] = {-32768, -32768};
    SoundXform::apply(lowest, 1, 0x0f, extreme);
    EXPECT_EQ(lowest[0], -32768);
    EXPECT_EQ(lowest[1], 32767);
    channel->release();
}

TEST(SoundMixingTest, EnvelopeRampsThroughSegmentsInsideOneBuffer)
{
    RecordingMix mix;
    TestPlayer player;
    const auto bytes = stereo16(2048, 16384, 16384);
    SoundData sound = pcmSound(0x0f, bytes);
    CSoundChannel* channel = makeChannel(player, sound);
    channel->envelopeCount = 3;
    channel->envelope[0] = {0, 0, 32768};
    channel->envelope[1] = {256, 32768, 0};
    channel->envelope[2] = {512, 0, 0};
    ASSERT_TRUE(mix.addChannel(channel, 10));
    const auto out = mix.run(1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 16384);
    EXPECT_NEAR(out[2 * 128], 8192, 64);
    EXPECT_NEAR(out[2 * 256], 16384, 64);
    EXPECT_NEAR(out[2 * 384], 8192, 64);
    EXPECT_NEAR(out[2 * 384 + 1], 0, 1);
    EXPECT_EQ(out[2 * 600], 0);
    channel->release();
}

} // namespace
} // namespace media

namespace media {
namespace {

// A script sound still loading: the mixer plays what arrived, silence while it is dry, and goes
// on from where it stopped once more data arrives; at its end it completes.
TEST(SoundMixingTest, DryProgressiveSoundPlaysSilenceThenResumes)
{
    std::ifstream in(std::string(MEDIA_FIXTURE_DIR) + "/sweep44100.mp3", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    RecordingMix mix;
    TestPlayer player;
    SoundData sound = pcmSound(0x2f, bytes);
    sound.sampleCount = 44100;
    sound.length = 1500; // about three MPEG frames
    sound.complete = 0;
    int scriptObject = 0;
    CSoundChannel* channel = makeChannel(player, sound);
    channel->scriptChannel = &scriptObject;
    ASSERT_TRUE(mix.addChannel(channel, 10));

    auto loudness = [](const std::vector<int16_t>& samples) {
        int64_t sum = 0;
        for (int16_t sample : samples)
            sum += std::abs(sample);
        return sum / int64_t(samples.size());
    };
    mix.run(4);
    EXPECT_EQ(sound.starved, 1);
    const int32_t stalledAt = channel->decodePosition;
    EXPECT_EQ(loudness(mix.run(2)), 0);
    EXPECT_EQ(channel->decodePosition, stalledAt);

    sound.length = int32_t(bytes.size());
    sound.complete = 1;
    sound.starved = 0;
    EXPECT_GT(loudness(mix.run(2)), 1000);
    EXPECT_GT(channel->decodePosition, stalledAt);

    mix.run(44);
    mix.removeStopped();
    ASSERT_EQ(player.completions.size(), 1u);
    EXPECT_EQ(player.completions[0], channel);
    channel->release();
}

} // namespace
} // namespace media
