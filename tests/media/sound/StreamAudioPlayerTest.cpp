#include "media/sound/StreamAudioPlayer.h"

#include "media/sound/StreamMessage.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/WavFileSink.h"
#include "platform/host/testing/LeftChannelSink.h"
#include "platform/ios/audio/IOSAudioPlatform.h"
#include "tests/platform/HeapHostTest.h"
#include "sound/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace media {
namespace {

using platform::host::AudioEngine;
using namespace voicetest;

// Uncompressed little-endian 16-bit at 44.1 kHz: mono 0x3e, stereo 0x3f.
constexpr uint8_t kMono44 = 0x3e;
constexpr uint8_t kStereo44 = 0x3f;

StreamMessage* toneMessage(uint8_t header, uint32_t timestamp, int32_t ms, int16_t level = 8000)
{
    const int channels = header & 1 ? 2 : 1;
    const int32_t frames = 44100 * ms / 1000;
    StreamMessage* message = StreamMessage::create(1 + frames * channels * 2);
    message->payload()[0] = header;
    message->timestamp = timestamp;
    for (int32_t i = 0; i < frames; ++i) {
        const auto sample = int16_t(std::lrint(level * std::sin(2 * M_PI * 441 * (timestamp * 44.1 + i) / 44100.0)));
        for (int c = 0; c < channels; ++c)
            std::memcpy(message->payload() + 1 + (i * channels + c) * 2, &sample, 2);
    }
    return message;
}

StreamMessage* packetMessage(uint8_t header, uint32_t timestamp, const std::vector<uint8_t>& data)
{
    StreamMessage* message = StreamMessage::create(int32_t(data.size() + 1));
    message->payload()[0] = header;
    std::memcpy(message->payload() + 1, data.data(), data.size());
    message->timestamp = timestamp;
    return message;
}

size_t loudSamples(const std::vector<int16_t>& samples, size_t from = 0)
{
    size_t loud = 0;
    for (size_t i = from; i < samples.size(); ++i)
        loud += std::abs(samples[i]) > 300;
    return loud;
}

// The players play through the device's stream outputs, whose queue threads enter the heap.
class StreamAudioPlayerTest : public platform::host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        platform::IOSAudioPlatform::install();
        engine_ = std::make_unique<AudioEngine>(std::make_unique<platform::host::testing::LeftChannelSink>(mix_));
        AudioEngine::setCurrent(engine_.get());
        player_ = std::make_unique<StreamAudioPlayer>();
    }
    void TearDown() override
    {
        player_.reset();
        AudioEngine::setCurrent(nullptr);
        engine_.reset();
        HeapHostTest::TearDown();
    }

    std::vector<int16_t> mix_;
    std::unique_ptr<AudioEngine> engine_;
    std::unique_ptr<StreamAudioPlayer> player_;
};

TEST_F(StreamAudioPlayerTest, HoldsAudioUntilTheEstimateIsQueued)
{
    // Five messages of 20 ms are under the fresh estimate of 120 ms: nothing sounds.
    uint32_t timestamp = 0;
    for (int i = 0; i < 5; ++i, timestamp += 20)
        EXPECT_EQ(player_->push(toneMessage(kMono44, timestamp, 20), nullptr, nullptr), 20);
    advanceMs(300);
    EXPECT_EQ(loudSamples(mix_), 0u);
    EXPECT_EQ(player_->queuedMs(), 100);
    EXPECT_FALSE(player_->isVoice());

    // The sixth reaches 120 ms: all of it plays.
    player_->push(toneMessage(kMono44, timestamp, 20), nullptr, nullptr);
    const size_t before = mix_.size();
    advanceMs(1000);
    EXPECT_EQ(player_->queuedMs(), 0);
    EXPECT_NEAR(double(loudSamples(mix_, before)), 120 * 44.1, 300);
}

TEST_F(StreamAudioPlayerTest, TimeStandsStillWhilePausedAndFollowsTheClockWhilePlaying)
{
    player_->push(toneMessage(kMono44, 5000, 100), nullptr, nullptr);
    advanceMs(200);
    // Below the estimate the output waits paused: no playhead yet.
    EXPECT_EQ(player_->playheadTime(), 0);
    for (uint32_t timestamp = 5100; timestamp < 7000; timestamp += 100)
        player_->push(toneMessage(kMono44, timestamp, 100), nullptr, nullptr);
    advanceMs(150);
    const int32_t first = player_->playheadTime();
    EXPECT_GE(first, 5000);
    advanceMs(30);
    EXPECT_EQ(player_->playheadTime(), first + 30);
}

TEST_F(StreamAudioPlayerTest, DropsAboveTheCeilingUntilTheEstimateIsSkipped)
{
    uint32_t timestamp = 0;
    for (int guard = 0; player_->queuedMs() < 3000 && guard < 100; ++guard, timestamp += 100)
        player_->push(toneMessage(kStereo44, timestamp, 100), nullptr, nullptr);
    const int32_t full = player_->queuedMs();
    ASSERT_GE(full, 3000);
    // 3000 - 120 ms are skipped: 29 messages of 100 ms go, the 30th is queued.
    for (int i = 0; i < 29; ++i, timestamp += 100)
        EXPECT_EQ(player_->push(toneMessage(kStereo44, timestamp, 100), nullptr, nullptr), 0) << i;
    EXPECT_EQ(player_->queuedMs(), full);
    // Played below the ceiling, the next message is queued again.
    advanceMs(500);
    const int32_t drained = player_->queuedMs();
    ASSERT_LT(drained, 3000);
    EXPECT_GT(player_->push(toneMessage(kStereo44, timestamp, 100), nullptr, nullptr), 0);
    EXPECT_GT(player_->queuedMs(), drained);
}

TEST_F(StreamAudioPlayerTest, LaggingStreamsAreShortened)
{
    // Stereo 100 ms messages: once more than 1.2 x 120 ms are queued they play in 127/128 of their
    // time, beyond 120 + 1200 ms in 15/16. The scaler hands out whole 1480-frame windows, so each
    // phase comes out within one window of that.
    uint32_t timestamp = 0;
    struct Phase {
        double factor;
        int32_t in = 0, out = 0;
    } slight {127.0 / 128}, strong {15.0 / 16};
    for (int guard = 0; guard < 60; ++guard, timestamp += 100) {
        const int32_t queued = player_->queuedMs();
        const int32_t ms = player_->push(toneMessage(kStereo44, timestamp, 100), nullptr, nullptr);
        Phase* phase = queued > 144 && queued <= 420 ? &slight : queued > 1320 && queued < 3000 ? &strong : nullptr;
        if (phase) {
            phase->in += 100;
            phase->out += ms;
        }
    }
    for (const Phase* phase : {&slight, &strong}) {
        ASSERT_GE(phase->in, 200) << phase->factor;
        EXPECT_NEAR(phase->out, phase->in * phase->factor, 1480 * 1000 / 44100 + 2) << phase->factor;
    }
}

TEST_F(StreamAudioPlayerTest, StereoSilenceMarkersKeepTheFormat)
{
    player_->push(toneMessage(kMono44, 0, 100), nullptr, nullptr);
    player_->push(toneMessage(kMono44, 100, 100), nullptr, nullptr);
    for (uint8_t header : {uint8_t(0x0f), uint8_t(0x0b)}) {
        StreamMessage* marker = StreamMessage::create(5);
        std::memset(marker->payload(), 0, 5);
        marker->payload()[0] = header;
        player_->push(marker, nullptr, nullptr);
        EXPECT_EQ(player_->format(), kMono44);
    }
    // Nothing was flushed: both messages sound.
    advanceMs(1000);
    EXPECT_NEAR(double(loudSamples(mix_)), 200 * 44.1, 300);

    // A real change of format flushes what was queued.
    player_->push(toneMessage(kMono44, 200, 100), nullptr, nullptr);
    player_->push(toneMessage(kStereo44, 300, 100), nullptr, nullptr);
    EXPECT_EQ(player_->format(), kStereo44);
    EXPECT_EQ(player_->queuedMs(), 100);
}

TEST_F(StreamAudioPlayerTest, AnEmptyMessagePlaysOutWhatIsHeld)
{
    player_->push(toneMessage(kMono44, 0, 60), nullptr, nullptr);
    EXPECT_TRUE(player_->isPlaying());
    EXPECT_FALSE(SpeakerManager::shared().allSilent());
    player_->push(StreamMessage::create(0), nullptr, nullptr);
    EXPECT_FALSE(player_->isPlaying());
    EXPECT_TRUE(SpeakerManager::shared().allSilent());
    advanceMs(500);
    EXPECT_NEAR(double(loudSamples(mix_)), 60 * 44.1, 300);
}

TEST_F(StreamAudioPlayerTest, VoicePacketsPlayThroughTheJitterBuffer)
{
    const auto packets = fixturePackets("speex.packets");
    ASSERT_GE(packets.size(), 10u);
    uint32_t timestamp = 0;
    // Packets of two frames arrive at their pace.
    for (size_t i = 0; i < 10; ++i, timestamp += 40) {
        EXPECT_EQ(player_->push(packetMessage(0xb2, timestamp, packets[i]), nullptr, nullptr), 0);
        advanceMs(40);
    }
    EXPECT_TRUE(player_->isVoice());
    EXPECT_EQ(player_->sampleRate(), 16000);
    advanceMs(2000);
    // Mean level per 20 ms: the speech is heard, and after its end at most five concealed steps
    // sound before silence.
    std::vector<double> levels;
    for (size_t at = 0; at + 882 <= mix_.size(); at += 882) {
        double sum = 0;
        for (size_t k = at; k < at + 882; ++k)
            sum += std::abs(mix_[k]);
        levels.push_back(sum / 882);
    }
    size_t speech = 0;
    size_t lastSpeech = 0;
    for (size_t k = 0; k < levels.size(); ++k) {
        if (levels[k] > 1000) {
            ++speech;
            lastSpeech = k;
        }
    }
    EXPECT_GE(speech, 15u);
    size_t tail = 0;
    while (lastSpeech + 1 + tail < levels.size() && levels[lastSpeech + 1 + tail] >= 5)
        ++tail;
    EXPECT_LE(tail, 6u);
    EXPECT_LT(levels.back(), 1.0);
}

// ffmpeg writes a 4096-frame block per ADPCM packet, four times the 1024 frames a 22 kHz packet is
// counted as: every block is heard whole, and the padding after it adds nothing.
TEST_F(StreamAudioPlayerTest, AnAdpcmMessageIsDecodedToItsEnd)
{
    const auto packets = fixturePackets("adpcm_mono.packets");
    ASSERT_GE(packets.size(), 3u);
    const int32_t blockMs = 4 * (1024 * 1000 / 22050);
    uint32_t timestamp = 0;
    for (size_t i = 0; i + 1 < packets.size(); ++i, timestamp += 186) {
        EXPECT_EQ(player_->push(packetMessage(0x1a, timestamp, packets[i]), nullptr, nullptr), blockMs) << "packet " << i;
        advanceMs(186);
    }
}

// The sweep's Speex packets leave the output in their order: in the WAV of the mix, read by python's
// wave module, the sweep rises from window to window.
TEST_F(StreamAudioPlayerTest, SpeexFramesReachTheWavInTheirOrder)
{
    const std::string path = host().container().root() + "/out.wav";
    {
        AudioEngine engine(std::make_unique<platform::host::WavFileSink>(path));
        AudioEngine::setCurrent(&engine);
        StreamAudioPlayer player;
        const auto packets = fixturePackets("speex.packets");
        ASSERT_GE(packets.size(), 20u);
        uint32_t timestamp = 0;
        for (const auto& packet : packets) {
            player.push(packetMessage(0xb2, timestamp, packet), nullptr, nullptr);
            timestamp += 40;
            advanceMs(40);
        }
        advanceMs(1000);
        player.stop(true);
        AudioEngine::setCurrent(engine_.get());
    }
    FILE* pipe = popen((std::string(PYTHON3) + " " + SWEEP_ORDER_CHECK + " " + path).c_str(), "r");
    ASSERT_TRUE(pipe);
    int windows = 0;
    int falls = -1;
    int first = 0;
    int last = 0;
    const int read = std::fscanf(pipe, "windows %d falls %d first %d last %d", &windows, &falls, &first, &last);
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_EQ(read, 4);
    // A second of sweep, 200 Hz to 5 kHz.
    EXPECT_GE(windows, 20);
    EXPECT_EQ(falls, 0);
    EXPECT_LT(first, 60);
    EXPECT_GT(last, 200);
}

} // namespace
} // namespace media
