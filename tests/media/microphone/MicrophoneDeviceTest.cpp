#include "media/microphone/MicrophoneDevice.h"

#include "media/sound/StreamMessage.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/AudioSource.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/platform/ios/devices/NamedMicrophones.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <speex/speex.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace media {
namespace {

using platform::host::AudioEngine;

// A tone at a level that falls silent at a given millisecond of the engine's time line.
class ToneThenQuiet final : public platform::host::AudioSource
{
public:
    ToneThenQuiet(int16_t level, uint64_t quietFromMs) : level_(level), quietFromMs_(quietFromMs) {}
    int16_t sampleAt(uint64_t index, uint32_t rate) const override
    {
        if (index * 1000 / rate >= quietFromMs_)
            return 0;
        return int16_t(std::lrint(level_ * std::sin(2 * M_PI * 440 * double(index) / rate)));
    }

private:
    int16_t level_;
    uint64_t quietFromMs_;
};

// A listener with one loopback target, keeping what the device sends.
class Receiver final : public MicrophoneListener
{
public:
    int32_t targetCount() override { return targets; }
    bool wantsSampleData() override { return sampleData; }
    void deliver(StreamMessage* message, uint32_t timestamp) override
    {
        std::lock_guard hold(lock);
        packets.emplace_back(message->payload(), message->payload() + message->payloadSize());
        timestamps.push_back(timestamp);
        message->release();
    }
    void activityChanged() override
    {
        std::lock_guard hold(lock);
        ++activityChanges;
    }

    int32_t targets = 1;
    bool sampleData = false;
    std::mutex lock;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint32_t> timestamps;
    int activityChanges = 0;
};

// The encoders take codec memory from the process heap.
class MicrophoneDeviceTest : public platform::host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        engine_ = std::make_unique<AudioEngine>(nullptr);
        AudioEngine::setCurrent(engine_.get());
    }
    void TearDown() override
    {
        AudioEngine::setCurrent(nullptr);
        engine_.reset();
        HeapHostTest::TearDown();
    }

    // Runs the capture for the given time in small steps, so the capture thread keeps pace.
    void capture(MicrophoneDevice& device, Receiver& receiver, uint64_t ms, std::vector<int16_t>* sampleData = nullptr)
    {
        device.attach(&receiver);
        device.updateCapture(false);
        for (uint64_t done = 0; done < ms; done += 10) {
            advanceMs(10);
            usleep(300);
        }
        // The clock stands while the capture thread reads what the input queue already holds: on
        // a busy machine it may be far behind.
        usleep(200000);
        if (sampleData) {
            int64_t total = 0;
            device.takeSampleData(*sampleData, total);
            EXPECT_GE(total, int64_t(sampleData->size()));
        }
        receiver.targets = 0;
        receiver.sampleData = false;
        device.updateCapture(false);
        device.detach(&receiver);
        EXPECT_FALSE(device.capturing());
    }

    platform::devicetest::NamedMicrophones platform_;
    std::unique_ptr<AudioEngine> engine_;
};

TEST_F(MicrophoneDeviceTest, SettingsAndTheirFormats)
{
    MicrophoneDevice device(platform_, 0, 50, false);
    EXPECT_EQ(device.name(), "iOSMicrophone");
    EXPECT_EQ(device.formatWord(), 0x52u);
    EXPECT_EQ(device.rate(), 8);
    EXPECT_EQ(device.framesPerPacket(), 2);
    EXPECT_EQ(device.silenceLevel(), 10);
    EXPECT_EQ(device.silenceTimeout(), 2000);
    EXPECT_EQ(device.encodeQuality(), 6);
    EXPECT_EQ(device.codec(), "nellymoser");
    EXPECT_EQ(device.activityLevel(), -1);

    struct Rate
    {
        int32_t asked;
        int32_t stored;
        int32_t word;
    };
    for (const Rate& r : {Rate {3, 5, 0x62}, Rate {8, 8, 0x52}, Rate {10, 11, 0x66}, Rate {16, 16, 0x42},
                          Rate {20, 22, 0x6a}, Rate {44, 44, 0x6e}}) {
        device.setRate(r.asked);
        EXPECT_EQ(device.rate(), r.stored) << r.asked;
        EXPECT_EQ(device.pendingFormat(), r.word) << r.asked;
    }
    EXPECT_FALSE(device.setCodec("SPEEX"));
    EXPECT_EQ(device.rate(), 16);
    EXPECT_EQ(device.pendingFormat(), 0xb2);
    EXPECT_TRUE(device.setCodec("opus"));
    EXPECT_EQ(device.codec(), "speex");

    EXPECT_FALSE(device.setCodec("pcmu"));
    EXPECT_EQ(device.rate(), 8);
    device.setFramesPerPacket(20);
    EXPECT_EQ(device.framesPerPacket(), 8);
    EXPECT_EQ(device.pendingFormat(), 0x82);
    device.setEncodeQuality(3);
    EXPECT_EQ(device.encodeQuality(), 6);
    device.setCodec("nellymoser");
    device.setFramesPerPacket(3);
    EXPECT_EQ(device.framesPerPacket(), 8);

    for (auto [gain, stored, factor] : {std::tuple {50.0, 50.0, 1.0f}, std::tuple {0.0, 0.0, 0.0f},
                                        std::tuple {150.0, 100.0, 10.0f}}) {
        device.setGain(gain);
        EXPECT_EQ(device.gain(), stored);
        EXPECT_FLOAT_EQ(device.gainFactor(), factor);
    }
    device.setSilenceLevel(150, -1);
    EXPECT_EQ(device.silenceLevel(), 100);
    EXPECT_EQ(device.silenceTimeout(), 2000);
    device.setSilenceLevel(-3, -5);
    EXPECT_EQ(device.silenceLevel(), 0);
    EXPECT_EQ(device.silenceTimeout(), 0);

    // A user default follows until script chooses.
    device.setUseEchoSuppression(true, false);
    EXPECT_TRUE(device.useEchoSuppression());
    device.setUseEchoSuppression(false, true);
    device.setUseEchoSuppression(true, false);
    EXPECT_FALSE(device.useEchoSuppression());
}

TEST_F(MicrophoneDeviceTest, NellymoserPacketsOfTheGainedInput)
{
    engine_->setInputSource(std::make_unique<ToneThenQuiet>(8000, 1000000));
    MicrophoneDevice device(platform_, 0, 100, false);
    Receiver receiver;
    receiver.sampleData = true;
    std::vector<int16_t> samples;
    capture(device, receiver, 600, &samples);

    // 256 samples at 8 kHz a packet: one byte of format, one block of 64.
    ASSERT_GE(receiver.packets.size(), 10u);
    for (const auto& packet : receiver.packets) {
        ASSERT_EQ(packet.size(), 65u);
        EXPECT_EQ(packet[0], 0x52);
    }
    // Packets follow each other at least their 32 ms apart (later when read late).
    for (size_t i = 1; i < receiver.timestamps.size(); ++i)
        EXPECT_GE(receiver.timestamps[i] - receiver.timestamps[i - 1], 32u) << i;

    // Gain 100 multiplies by ten and clips.
    ASSERT_GE(samples.size(), 2560u);
    const ToneThenQuiet source(8000, 1000000);
    int mismatches = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int32_t expected = std::clamp(10 * int32_t(source.sampleAt(i, 8000)), -32768, 32767);
        mismatches += samples[i] != expected;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(MicrophoneDeviceTest, QuietAfterSpeechSendsOnePause)
{
    engine_->setInputSource(std::make_unique<ToneThenQuiet>(8000, 500));
    MicrophoneDevice device(platform_, 0, 50, false);
    Receiver receiver;
    capture(device, receiver, 3500);
    size_t empty = 0;
    size_t afterPause = 0;
    for (const auto& packet : receiver.packets) {
        afterPause += empty > 0;
        empty += packet.empty();
    }
    // Active at the first loud packet, silent 2000 ms after the last: two notices, one pause,
    // nothing sent after it.
    EXPECT_EQ(receiver.activityChanges, 2);
    EXPECT_EQ(empty, 1u);
    EXPECT_EQ(afterPause, 0u);
    EXPECT_TRUE(device.silent());
}

TEST_F(MicrophoneDeviceTest, TelephoneAndSpeexPackets)
{
    engine_->setInputSource(std::make_unique<ToneThenQuiet>(8000, 1000000));
    MicrophoneDevice device(platform_, 0, 50, false);
    device.setCodec("pcmu");
    device.setFramesPerPacket(4);
    Receiver telephone;
    capture(device, telephone, 300);
    ASSERT_FALSE(telephone.packets.empty());
    for (const auto& packet : telephone.packets) {
        ASSERT_EQ(packet.size(), 1u + 4 * 80);
        EXPECT_EQ(packet[0], 0x82);
    }

    device.setCodec("speex");
    Receiver speex;
    capture(device, speex, 400);
    ASSERT_FALSE(speex.packets.empty());
    void* decoder = speex_decoder_init(&speex_wb_mode);
    SpeexBits bits;
    speex_bits_init(&bits);
    for (const auto& packet : speex.packets) {
        ASSERT_GT(packet.size(), 1u);
        EXPECT_EQ(packet[0], 0xb2);
        speex_bits_read_from(&bits, reinterpret_cast<const char*>(packet.data() + 1), int(packet.size() - 1));
        int16_t out[320];
        // Every frame of every packet decodes.
        for (int frame = 0; frame < 4; ++frame)
            EXPECT_EQ(speex_decode_int(decoder, &bits, out), 0);
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);

    // ffmpeg's Speex decoder takes them too, as the packets of an FLV: every frame comes out.
    const tests::TemporaryFolder folder("ravelmoor-speex");
    ASSERT_FALSE(folder.path().empty());
    const std::string flv = folder.path() + "/ours.flv", raw = folder.path() + "/ours.raw";
    {
        std::ofstream out(flv, std::ios::binary);
        out.write("FLV\x01\x04\0\0\0\x09\0\0\0\0", 13);
        uint32_t time = 0;
        for (const auto& packet : speex.packets) {
            const auto size = uint32_t(packet.size());
            const uint8_t header[11] = {8, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(time >> 16), uint8_t(time >> 8),
                                        uint8_t(time), uint8_t(time >> 24), 0, 0, 0};
            const uint32_t tagSize = 11 + size;
            const uint8_t trailer[4] = {uint8_t(tagSize >> 24), uint8_t(tagSize >> 16), uint8_t(tagSize >> 8), uint8_t(tagSize)};
            out.write(reinterpret_cast<const char*>(header), 11);
            out.write(reinterpret_cast<const char*>(packet.data()), std::streamsize(size));
            out.write(reinterpret_cast<const char*>(trailer), 4);
            time += 4 * 20;
        }
    }
    const std::string decode = "ffmpeg -v error -xerror -c:a libspeex -i '" + flv + "' -f s16le '" + raw + "'";
    EXPECT_EQ(std::system(decode.c_str()), 0);
    EXPECT_EQ(std::filesystem::file_size(raw), speex.packets.size() * 4 * 320 * 2);
}

} // namespace
} // namespace media
