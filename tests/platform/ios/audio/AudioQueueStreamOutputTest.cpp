#include "platform/ios/audio/AudioQueueStreamOutput.h"

#include "media/sound/AudioPlatform.h"
#include "media/sound/StreamAudioPlayer.h"
#include "media/sound/StreamMessage.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/AudioSession.h"
#include "platform/host/testing/LeftChannelSink.h"
#include "platform/ios/audio/AudioSession.h"
#include "tests/platform/HeapHostTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

// The device's audio with the stream output it last made kept for the test.
class KeepingAudioPlatform final : public media::AudioPlatform
{
public:
    int32_t initializeSession() override { return audioSessionInitialize(); }
    int32_t setSessionCategory(uint32_t category) override { return audioSessionSetCategory(category); }
    int32_t applySpeakerOverride() override { return audioSessionApplySpeakerOverride(); }
    void addRouteListener() override { audioSessionAddRouteListener(); }
    void addInterruptionListener(media::AudioInterruptionListener listener, void* data) override
    {
        platform::addInterruptionListener(listener, data);
    }
    void removeInterruptionListener(media::AudioInterruptionListener listener, void* data) override
    {
        platform::removeInterruptionListener(listener, data);
    }
    void setPlaybackMode(int32_t) override {}
    void setSpeakerphoneForVoice(bool) override {}
    std::unique_ptr<media::StreamAudioOutput> makeStreamOutput(media::StreamAudioPlayer& player) override
    {
        auto output = AudioQueueStreamOutput::create(player);
        made = output.get();
        return output;
    }

    AudioQueueStreamOutput* made = nullptr;
};

media::StreamMessage* message(uint8_t header, int32_t payloadBytes)
{
    media::StreamMessage* made = media::StreamMessage::create(1 + payloadBytes);
    std::memset(made->payload(), 0, size_t(1 + payloadBytes));
    made->payload()[0] = header;
    return made;
}

class AudioQueueStreamOutputTest : public host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        resetAudioSession();
        at::AudioSession::shared().reset();
        engine_ = std::make_unique<host::AudioEngine>(std::make_unique<host::testing::LeftChannelSink>(mix_));
        host::AudioEngine::setCurrent(engine_.get());
        media::AudioPlatform::install(&platform_);
        player_ = std::make_unique<media::StreamAudioPlayer>();
        output_ = platform_.made;
    }
    void TearDown() override
    {
        player_.reset();
        media::AudioPlatform::install(nullptr);
        host::AudioEngine::setCurrent(nullptr);
        engine_.reset();
        HeapHostTest::TearDown();
    }

    // A frame of the player's pool holding the level throughout.
    media::StreamAudioBuffer* frame(int32_t bytes, int16_t level)
    {
        media::StreamAudioBuffer* made = player_->outputBuffer(bytes);
        for (int32_t i = 0; i + 2 <= bytes; i += 2)
            std::memcpy(made->data.get() + i, &level, 2);
        made->length = bytes;
        return made;
    }
    // The index of the first mix sample at least the level, or the mix's size.
    size_t firstAtLeast(int16_t level, size_t from = 0) const
    {
        size_t at = from;
        while (at < mix_.size() && std::abs(mix_[at]) < level)
            ++at;
        return at;
    }

    std::vector<int16_t> mix_;
    std::unique_ptr<host::AudioEngine> engine_;
    KeepingAudioPlatform platform_;
    std::unique_ptr<media::StreamAudioPlayer> player_;
    AudioQueueStreamOutput* output_ = nullptr;
};

TEST_F(AudioQueueStreamOutputTest, BuffersHoldFortyMillisecondsOfVoiceAndAHundredOfTheRest)
{
    struct Case
    {
        uint8_t header;
        int32_t payload;
        uint32_t bytes;
    };
    // Speex 16 kHz mono 16-bit; PCM 44.1 kHz stereo 16-bit (150 ms, past the player's hold);
    // G.711 A-law 8 kHz mono 8-bit.
    for (const Case& c : {Case {0xb2, 64, 1280}, Case {0x3f, 26460, 17640}, Case {0x70, 160, 320}}) {
        player_ = std::make_unique<media::StreamAudioPlayer>();
        output_ = platform_.made;
        player_->push(message(c.header, c.payload), nullptr, nullptr);
        EXPECT_EQ(output_->bufferSize(), c.bytes) << int(c.header);
    }
}

// Started with nothing decoded, the eight buffers go out as half a buffer of zeros each, so a
// frame added at once sounds after 8 x 50 ms.
TEST_F(AudioQueueStreamOutputTest, WithoutAFrameEachBufferIsHalfABufferOfSilence)
{
    // Nellymoser 8 kHz mono 16-bit, the player's first format: 1600 bytes a buffer.
    ASSERT_TRUE(output_->start());
    ASSERT_EQ(output_->bufferSize(), 1600u);
    output_->enqueue(frame(1600, 8000));
    advanceMs(1000);
    EXPECT_NEAR(double(firstAtLeast(8000)), 0.4 * 44100, 2);
}

// A frame that does not fit the buffer's remaining room waits for the next buffer: none is cut,
// each sounds whole and in its turn.
TEST_F(AudioQueueStreamOutputTest, AFrameTooLargeForTheRoomLeftWaitsWhole)
{
    ASSERT_TRUE(output_->start());
    const int16_t levels[] = {2000, 4000, 6000, 8000};
    for (int16_t level : levels)
        output_->enqueue(frame(1000, level));
    advanceMs(1500);
    // 500 samples at 8 kHz hold for 2756.25 mix frames.
    size_t at = firstAtLeast(1000);
    for (int16_t level : levels) {
        size_t end = at;
        while (end < mix_.size() && mix_[end] == level)
            ++end;
        EXPECT_NEAR(double(end - at), 2756.25, 1) << level;
        at = end;
    }
    EXPECT_EQ(firstAtLeast(1000, at), mix_.size());
}

// A frame longer than a whole buffer plays across buffers, whole and unbroken, and the stream
// goes on behind it.
TEST_F(AudioQueueStreamOutputTest, AFrameLongerThanABufferPlaysAcrossBuffers)
{
    ASSERT_TRUE(output_->start());
    // 2000 samples at 8 kHz, two and a half buffers of 1600 bytes, then 500.
    output_->enqueue(frame(4000, 3000));
    output_->enqueue(frame(1000, 5000));
    advanceMs(1500);
    const size_t at = firstAtLeast(1000);
    size_t end = at;
    while (end < mix_.size() && mix_[end] == 3000)
        ++end;
    EXPECT_NEAR(double(end - at), 2000 * 5.5125, 1);
    size_t next = end;
    while (next < mix_.size() && mix_[next] == 5000)
        ++next;
    EXPECT_NEAR(double(next - end), 2756.25, 1);
}

// Paused, every buffer is full silence and a frame offered waits unplayed; it sounds after the
// resume. Stopping hands back what still waits.
TEST_F(AudioQueueStreamOutputTest, PausedOutputPlaysSilenceAndHoldsItsFrames)
{
    ASSERT_TRUE(output_->start());
    advanceMs(200);
    output_->pause();
    EXPECT_TRUE(output_->isPaused());
    output_->enqueue(frame(1600, 8000));
    advanceMs(1000);
    EXPECT_EQ(firstAtLeast(1000), mix_.size());
    const size_t resumedAt = mix_.size();
    output_->resume();
    advanceMs(1000);
    EXPECT_LT(firstAtLeast(1000, resumedAt), mix_.size());

    media::StreamAudioBuffer* waiting = frame(1600, 8000);
    output_->pause();
    output_->enqueue(waiting);
    output_->stop();
    EXPECT_TRUE(waiting->free);
}

// The end of an interruption restarts a queue that reports itself running and activates the
// session again; a stopped output is left alone.
TEST_F(AudioQueueStreamOutputTest, AnInterruptionsEndRestartsTheRunningQueue)
{
    ASSERT_TRUE(output_->start());
    at::AudioSession::shared().interrupt(at::kAudioSessionBeginInterruption);
    EXPECT_FALSE(at::AudioSession::shared().active());
    output_->enqueue(frame(1600, 8000));
    at::AudioSession::shared().interrupt(at::kAudioSessionEndInterruption);
    EXPECT_TRUE(at::AudioSession::shared().active());
    advanceMs(1000);
    EXPECT_LT(firstAtLeast(8000), mix_.size());
}

} // namespace
} // namespace platform
