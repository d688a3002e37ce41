#include "platform/ios/devices/IOSMicrophone.h"

#include "media/microphone/MicrophoneDevice.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/AudioSession.h"
#include "platform/host/audio/AudioSource.h"
#include "platform/host/core/Clock.h"
#include "platform/host/testing/HostTest.h"
#include "platform/ios/audio/AudioSession.h"
#include "platform/ios/audio/LinearPcmFormat.h"
#include "tests/platform/ios/devices/NamedMicrophones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

using Calls = std::vector<std::string>;

// A mono 16-bit PCM WAV of the samples.
void writeWav(const std::string& path, uint32_t rate, const std::vector<int16_t>& samples)
{
    auto put32 = [](std::ofstream& out, uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    auto put16 = [](std::ofstream& out, uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
    std::ofstream out(path, std::ios::binary);
    const auto bytes = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

class IOSMicrophoneTest : public host::testing::HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        resetAudioSession();
        session().reset();
        engine_ = std::make_unique<host::AudioEngine>(nullptr);
        host::AudioEngine::setCurrent(engine_.get());
    }
    void TearDown() override
    {
        host::AudioEngine::setCurrent(nullptr);
        engine_.reset();
        resetAudioSession();
        session().reset();
        HostTest::TearDown();
    }
    static at::AudioSession& session() { return at::AudioSession::shared(); }

    devicetest::NamedMicrophones inputs_;
    std::unique_ptr<host::AudioEngine> engine_;
};

TEST_F(IOSMicrophoneTest, FormatBitsGiveChannelsAndSampleSize)
{
    struct Case
    {
        uint32_t word;
        uint32_t channels;
        uint32_t bits;
        uint32_t bytesPerFrame;
    };
    for (const Case& c : {Case {0, 1, 8, 1}, Case {1, 2, 8, 2}, Case {2, 1, 16, 2}, Case {3, 2, 16, 4}}) {
        const at::AudioStreamBasicDescription format = linearPcmFormat(8000, c.word);
        EXPECT_EQ(format.channelsPerFrame, c.channels) << c.word;
        EXPECT_EQ(format.bitsPerChannel, c.bits) << c.word;
        EXPECT_EQ(format.bytesPerFrame, c.bytesPerFrame) << c.word;
        EXPECT_EQ(format.bytesPerPacket, c.bytesPerFrame) << c.word;
        EXPECT_EQ(format.formatFlags, 12u);
    }
}

// The device's first format is Nellymoser at 8 kHz, mono 16-bit: the WAV's samples come out of
// readBuffer in chunks of the buffer size, in their order; without a ready chunk a read comes back
// empty after 20 ms.
TEST_F(IOSMicrophoneTest, AWavsSamplesLeaveReadBufferChunkByChunkInOrder)
{
    std::vector<int16_t> ramp(8000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(i * 3 - 12000);
    const std::string path = host().container().root() + "/ramp.wav";
    writeWav(path, 8000, ramp);
    std::string error;
    engine_->setInputSource(host::AudioSource::forSpec(path, error));
    ASSERT_TRUE(error.empty()) << error;

    media::MicrophoneDevice device(inputs_, 0, 50, false);
    ASSERT_EQ(device.captureSampleRate(), 8000);
    IOSMicrophone microphone(device);
    constexpr int32_t kChunkBytes = 320;
    ASSERT_TRUE(microphone.start(kChunkBytes));

    std::vector<int16_t> chunk(kChunkBytes / 2);
    bool gotData = true;
    bool flag = true;
    const uint64_t before = host::Clock::current().monotonicNanoseconds();
    EXPECT_TRUE(microphone.read(chunk.data(), gotData, flag));
    EXPECT_FALSE(gotData);
    EXPECT_FALSE(flag);
    EXPECT_EQ(host::Clock::current().monotonicNanoseconds() - before, 20000000u);

    std::vector<int16_t> heard;
    while (heard.size() < 4000) {
        if (!microphone.read(chunk.data(), gotData, flag))
            break;
        if (gotData)
            heard.insert(heard.end(), chunk.begin(), chunk.end());
    }
    ASSERT_GE(heard.size(), 4000u);
    EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + 4000, ramp.begin()));
    microphone.stop();
}

// Recording plays and records through the speaker; the last microphone stopping in ambient mode
// gives the ambient category back, in voice mode the category stays.
TEST_F(IOSMicrophoneTest, CapturesSetThePlayAndRecordCategoryAndTheLastStopRestoresTheMode)
{
    media::MicrophoneDevice device(inputs_, 0, 50, false);
    IOSMicrophone first(device);
    IOSMicrophone second(device);
    audioSessionState().playbackMode = 2;
    ASSERT_TRUE(first.start(320));
    ASSERT_TRUE(second.start(320));
    EXPECT_EQ(audioSessionState().captureCount, 2);
    EXPECT_EQ(session().category(), at::kAudioSessionCategory_PlayAndRecord);
    EXPECT_TRUE(session().active());
    Calls calls = session().calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ovrd spkr"), calls.end());

    first.stop();
    EXPECT_EQ(session().category(), at::kAudioSessionCategory_PlayAndRecord);
    second.stop();
    EXPECT_EQ(audioSessionState().captureCount, 0);
    EXPECT_EQ(session().category(), at::kAudioSessionCategory_AmbientSound);

    audioSessionState().playbackMode = 1;
    ASSERT_TRUE(first.start(320));
    first.stop();
    EXPECT_EQ(session().category(), at::kAudioSessionCategory_PlayAndRecord);
}

TEST_F(IOSMicrophoneTest, WithoutAnInitialisedSessionTheMicrophoneDoesNotStart)
{
    session().failNext("initialize", -50);
    media::MicrophoneDevice device(inputs_, 0, 50, false);
    IOSMicrophone microphone(device);
    EXPECT_FALSE(microphone.start(320));
    EXPECT_EQ(microphone.lastStatus(), IOSMicrophone::kSessionNotInitialised);
    EXPECT_EQ(audioSessionState().captureCount, 0);
}

} // namespace
} // namespace platform
