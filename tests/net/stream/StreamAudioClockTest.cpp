#include "net/stream/StreamAudioChannel.h"
#include "net/stream/StreamBuffer.h"

#include "platform/host/audio/AudioEngine.h"
#include "platform/host/testing/HostTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace net::stream {
namespace {

// A playing stream's clock against its sound on the host's engine, stepped with the manual
// clock: the pull hands out sound at a time the test sets apart from what the count says.
class StreamAudioClockTest : public platform::host::testing::HostTest
{
protected:
    static constexpr int32_t kStart = 1000;

    void SetUp() override
    {
        HostTest::SetUp();
        engine_ = std::make_unique<platform::host::AudioEngine>(nullptr);
        platform::host::AudioEngine::setCurrent(engine_.get());
        buffer_ = std::make_unique<StreamBuffer>([this] { return uint32_t(nowMs()); }, state);
        state.audioFormat = 0x30;
        state.syncPending = false;
    }

    void TearDown() override
    {
        channel.reset();
        platform::host::AudioEngine::setCurrent(nullptr);
        engine_.reset();
        HostTest::TearDown();
    }

    void open()
    {
        buffer().startClock(kStart);
        FormatDetails details;
        details.sampleRate = 44100;
        channel = std::make_unique<StreamAudioChannel>(
            details,
            [this](StreamAudioChannel& pulling, uint8_t* bytes, int32_t size, int32_t) {
                if (!sounding)
                    return 0;
                std::memset(bytes, 1, size_t(size));
                const int32_t frames = size / 4;
                buffer().audioPulled(frames, kStart + int32_t(pulled * 10 / 441) + pipelineAhead, pulling);
                pulled += frames;
                return size;
            },
            [this] { return uint32_t(nowMs()); });
        ASSERT_TRUE(channel->running());
    }

    int32_t streamTime() { return buffer().currentTime(channel.get()); }

    PlaybackState state;
    std::unique_ptr<StreamBuffer> buffer_;
    StreamBuffer& buffer() { return *buffer_; }
    std::unique_ptr<StreamAudioChannel> channel;
    std::atomic<bool> sounding {true};
    // How far the pipeline places the sound ahead of the count, ms.
    std::atomic<int32_t> pipelineAhead {0};
    // Frames the pull handed out, at 44.1 kHz.
    std::atomic<int64_t> pulled {0};

private:
    std::unique_ptr<platform::host::AudioEngine> engine_;
};

TEST_F(StreamAudioClockTest, TheClockRunsOnWhatHasSoundedAndFollowsThePipelinePast50Ms)
{
    open();
    EXPECT_EQ(streamTime(), kStart);
    // Two buffers played out and half the third: 4,410 samples.
    advanceMs(100);
    EXPECT_EQ(streamTime(), kStart + 100);
    // 50 ms apart is kept, 51 moves the clock; it stays with the pipeline from there.
    pipelineAhead = 50;
    advanceMs(40);
    EXPECT_EQ(streamTime(), kStart + 140);
    pipelineAhead = 51;
    advanceMs(40);
    EXPECT_EQ(streamTime(), kStart + 180 + 51);
    advanceMs(200);
    EXPECT_EQ(streamTime(), kStart + 380 + 51);
}

TEST_F(StreamAudioClockTest, SoundThatHasNotComeHoldsTheClockAndItsEndLetsItRunOnForGood)
{
    sounding = false;
    open();
    advanceMs(200);
    EXPECT_EQ(streamTime(), kStart);
    // What is pulled from now sounds after the silence the output already holds.
    constexpr int32_t kQueued = StreamAudioChannel::kBuffers * StreamAudioChannel::kBufferMs;
    sounding = true;
    advanceMs(200);
    EXPECT_EQ(streamTime(), kStart + 200 - kQueued);
    // Past the last of the sound the clock runs on the player's clock.
    sounding = false;
    buffer().markInputEnded();
    advanceMs(1000);
    EXPECT_EQ(streamTime(), kStart + 1200 - kQueued);
    // Sound the pipeline finds after that does not take the clock back.
    sounding = true;
    advanceMs(200);
    EXPECT_EQ(streamTime(), kStart + 1400 - kQueued);
}

TEST_F(StreamAudioClockTest, AnHourOfSoundIsRebasedWithoutAJump)
{
    open();
    advanceMs(100);
    const int32_t before = streamTime();
    // An hour's pull at once: the count and the channel's are rebased as the clock's base moves
    // an hour on, and the pipeline's time goes on agreeing with it.
    constexpr int32_t kHour = int32_t(AudioClock::kHourSamples);
    buffer().audioPulled(kHour, 0, *channel);
    pulled += kHour;
    EXPECT_EQ(streamTime(), before);
    advanceMs(200);
    EXPECT_EQ(streamTime(), before + 200);
}

} // namespace
} // namespace net::stream
