// Script sounds through the player's own sound host into the host's audio output.
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/media/SoundChannelObject.h"
#include "api/natives/media/SoundObject.h"

#include "PlayerApiFixtureBlock.h"

#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/WavFileSink.h"
#include "platform/ios/app/PlayerSoundHost.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using platform::host::AudioEngine;

class HostSoundServices final : public RecordingSystemServices {
public:
    api::SoundHost* soundHost() override { return host; }
    api::SoundHost* host = nullptr;
};

class ScriptSoundOutputTest : public SystemNativesTest {
protected:
    // Half a second of 440 Hz played by script Sound.play() for a second of host time; answers
    // the bytes of the WAV file the output wrote.
    std::vector<uint8_t> playTone(const std::string& name)
    {
        const std::string path = host().container().root() + "/" + name;
        {
            AudioEngine engine(std::make_unique<platform::host::WavFileSink>(path));
            AudioEngine::setCurrent(&engine);
            platform::PlayerSoundHost sound;
            sound.attach(*player);
            sounding.host = &sound;
            core->systemServices = &sounding;
            enterMovieCode();

            vm::ClassClosure* byteArrayClass = toplevel->getClass(vm::kClassByteArray);
            vm::Atom receiver = byteArrayClass->toAtom();
            auto* samples = static_cast<vm::ByteArrayObject*>(vm::atomPointer(byteArrayClass->construct(0, &receiver)));
            for (int i = 0; i < 22050; ++i)
                samples->writeShort(int32_t(std::lrint(10000 * std::sin(2 * M_PI * 440 * i / 44100.0))));
            samples->bytes().setPosition(0);
            auto* tone = static_cast<SoundObject*>(vm::atomPointer(construct(PlayerApiFixtureBlock::ClassId::Sound, {})));
            tone->loadPCMFromByteArray(samples, 22050, text("short"), false, 44100);
            auto* channel = static_cast<SoundChannelObject*>(tone->play(0, 0, nullptr));
            EXPECT_NE(channel, nullptr);
            for (int frame = 0; frame < 60; ++frame) {
                advanceMs(1000 / 60 + (frame % 3 != 0));
                sound.serviceFrame();
            }

            // The script objects outlive this host: the channel lets go of the mixer first.
            if (channel)
                channel->stop();
            leaveMovieCode();
            core->systemServices = &services;
            AudioEngine::setCurrent(nullptr);
        }
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    HostSoundServices sounding;
};

TEST_F(ScriptSoundOutputTest, SoundPlayLandsInTheWavWithItsLengthAndPitchTheSameEachRun)
{
    const std::vector<uint8_t> wav = playTone("first.wav");
    ASSERT_GE(wav.size(), 44u + 44100u * 4);
    std::vector<int16_t> left;
    for (size_t at = 44; at + 4 <= wav.size(); at += 4)
        left.push_back(int16_t(wav[at] | wav[at + 1] << 8));
    size_t first = 0;
    while (first < left.size() && left[first] == 0)
        ++first;
    size_t last = left.size();
    while (last > first && left[last - 1] == 0)
        --last;
    // Samples loaded at the output rate come out of the loader's 32-frame ring: its 31 last
    // frames never leave it (the first, a zero, counts as silence).
    EXPECT_EQ(last - first, 22050u - 31 - 1);
    int crossings = 0;
    for (size_t i = first + 1; i < last; ++i)
        crossings += (left[i - 1] < 0) != (left[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / 0.5, 440.0, 4.0);
    EXPECT_EQ(playTone("second.wav"), wav);
}

} // namespace
} // namespace api::testing
