#include "platform/host/audio/AudioEngine.h"
#include "platform/host/backend/sdl/SdlAudioSink.h"
#include "platform/host/core/HostConfig.h"
#include "platform/host/testing/HostTest.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace platform::host {
namespace {

using SdlAudioSinkTest = testing::HostTest;

// SDL's dummy driver stands for a device: it drains the queue in real time without hardware.
TEST_F(SdlAudioSinkTest, QueuesTheMixAndDropsWhatWouldPlayLate)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<SdlAudioSink> sink = SdlAudioSink::open(error);
    ASSERT_NE(sink, nullptr) << error;
    const std::vector<int16_t> tone(2 * 44100, 1000);
    // Held, the device takes nothing from the queue, so what the first write left there counts
    // against the backlog however long the second write comes after it.
    SDL_LockAudioDevice(sink->device());
    sink->write(tone.data(), 1024);
    EXPECT_EQ(sink->framesDropped(), 0u);
    EXPECT_EQ(sink->queuedBytes(), 1024u * 4);
    // A whole second at once is far beyond the backlog allowed.
    sink->write(tone.data(), 44100);
    EXPECT_EQ(sink->queuedBytes(), SdlAudioSink::kMaxQueuedBytes);
    EXPECT_EQ(sink->framesDropped(), 44100u + 1024u - SdlAudioSink::kMaxQueuedBytes / 4);
    SDL_UnlockAudioDevice(sink->device());
    unsetenv("SDL_AUDIODRIVER");
}

TEST_F(SdlAudioSinkTest, WindowedRunWithoutADeviceDropsTheMix)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string error;
    EXPECT_EQ(SdlAudioSink::open(error), nullptr);
    EXPECT_FALSE(error.empty());
    unsetenv("SDL_AUDIODRIVER");

    HostConfig config = HostConfig::forTests();
    config.mode = HostConfig::Mode::windowed;
    ::testing::internal::CaptureStderr();
    std::unique_ptr<AudioEngine> engine = AudioEngine::forConfig(config, error);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(log, "audio: no output device here; the mix is dropped\n");
}

} // namespace
} // namespace platform::host
