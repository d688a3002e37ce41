#include "media/sound/AudioQueueSoundMix.h"
#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundData.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/WavFileSink.h"
#include "platform/host/testing/HostTest.h"
#include "player/PlatformCriticalSection.h"

#include "SoundMixTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace media {
namespace {

using platform::host::AudioEngine;

class AudioOutputTest : public platform::host::testing::HostTest
{
protected:
    // Plays a 440 Hz tone of half a second through the queue output for one second of host
    // time, the application resigning and regaining active at the given milliseconds (alternately);
    // answers the WAV file's bytes.
    std::vector<uint8_t> playTone(const std::string& name, const std::vector<int>& activationChanges = {})
    {
        const std::string path = host().container().root() + "/" + name;
        std::vector<uint8_t> tone(22050 * 2);
        for (int i = 0; i < 22050; ++i) {
            const auto sample = int16_t(std::lrint(10000 * std::sin(2 * M_PI * 440 * i / 44100.0)));
            std::memcpy(&tone[size_t(i) * 2], &sample, 2);
        }
        {
            AudioEngine engine(std::make_unique<platform::host::WavFileSink>(path));
            AudioEngine::setCurrent(&engine);
            player::PlatformCriticalSection lock;
            AudioQueueSoundMix mix;
            mix.init(lock);
            soundtest::TestPlayer player;
            SoundData sound = soundtest::pcmSound(0x0e, tone);
            CSoundChannel* channel = soundtest::makeChannel(player, sound);
            EXPECT_TRUE(mix.addChannel(channel, 10));
            // Mix buffers of 4096 bytes, one per queue buffer: eight circulate while inactive.
            EXPECT_EQ(mix.mixBufferBytes(), 4096);
            int now = 0;
            bool inactive = false;
            for (int at : activationChanges) {
                advanceMs(at - now);
                now = at;
                inactive = !inactive;
                if (inactive) {
                    AudioQueueSoundMix::enterInactiveMode();
                    EXPECT_EQ(mix.mixBufferCount(), SoundMix::kMaxBuffers);
                } else {
                    AudioQueueSoundMix::leaveInactiveMode();
                }
            }
            advanceMs(1000 - now);
            EXPECT_EQ(mix.mixBufferCount(), 2);
            mix.destroy();
            channel->release();
            AudioEngine::setCurrent(nullptr);
        }
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
}

TEST_F(AudioOutputTest, ToneLandsInTheWavWithItsLengthAndPitch)
{
    const auto wav = playTone("tone.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(read32(wav, 24), 44100u);
    EXPECT_EQ(read32(wav, 34) & 0xffff, 16u);
    EXPECT_EQ(read32(wav, 22) & 0xffff, 2u);
    const uint32_t dataBytes = read32(wav, 40);
    EXPECT_EQ(dataBytes, 44100u * 4);
    EXPECT_EQ(wav.size(), 44u + dataBytes);

    std::vector<int16_t> left;
    for (size_t at = 44; at + 4 <= wav.size(); at += 4)
        left.push_back(int16_t(wav[at] | wav[at + 1] << 8));
    size_t first = 0;
    while (first < left.size() && left[first] == 0)
        ++first;
    size_t last = left.size();
    while (last > first && left[last - 1] == 0)
        --last;
    // The tone sounds for half a second, once the primed silence has played.
    EXPECT_NEAR(double(last - first), 22050.0, 2.0);
    EXPECT_LE(first, 2u * 1024u + 1);
    int crossings = 0;
    for (size_t i = first + 1; i < last; ++i)
        crossings += (left[i - 1] < 0) != (left[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / 0.5, 440.0, 4.0);
}

TEST_F(AudioOutputTest, TwoRunsWriteTheSameBytes)
{
    EXPECT_EQ(playTone("first.wav"), playTone("second.wav"));
}

// Inactive mode only buffers deeper: the same mixes play in the same order, also when it is entered
// again while mix buffers released on leaving are still queued.
TEST_F(AudioOutputTest, InactiveModeWritesTheSameBytes)
{
    const auto steady = playTone("steady.wav");
    for (const std::vector<int>& changes : {std::vector{100, 500}, std::vector{100, 300, 302, 500}}) {
        const auto inactive = playTone("inactive.wav", changes);
        ASSERT_EQ(inactive.size(), steady.size());
        const auto equalBytes = size_t(std::mismatch(inactive.begin(), inactive.end(), steady.begin()).first - inactive.begin());
        EXPECT_EQ(equalBytes, steady.size());
    }
}

} // namespace
} // namespace media
