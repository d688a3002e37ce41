#include "media/sound/Nellymoser.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "sound/VoiceFixtures.h"

#include "tests/fuzz/media/SoundDecoderFuzz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace media {
namespace {

using namespace voicetest;

double snrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded)
{
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        signal += double(reference[i]) * reference[i];
        const double error = double(decoded[i]) - reference[i];
        noise += error * error;
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

class NellymoserFixtureTest : public CodecHeapParamTest<std::string> {};
using NellymoserCodecTest = CodecHeapTest;

// ffmpeg's encodes at every rate; bins given no bits are noise-filled differently, so the
// decodes agree to a signal-to-noise ratio, not exactly.
TEST_P(NellymoserFixtureTest, DecodesAsTheReference)
{
    const auto packets = fixturePackets(GetParam() + ".packets");
    const auto expected = fixtureSamples(GetParam() + ".pcm");
    std::vector<uint8_t> stream;
    for (const auto& packet : packets) {
        ASSERT_EQ(packet.size() % Nellymoser::kBlockBytes, 0u);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    const int32_t frames = int32_t(stream.size() / Nellymoser::kBlockBytes) * Nellymoser::kBlockSamples;
    ASSERT_EQ(size_t(frames), expected.size());

    SoundData sound;
    sound.format = soundformat::kNellymoser | 2;
    sound.data = stream.data();
    sound.length = int32_t(stream.size());
    auto decoder = SoundDecoder::create(soundformat::kNellymoser);
    decoder->setup(&sound, true, false);
    std::vector<int16_t> decoded(static_cast<size_t>(frames));
    // Requests that straddle blocks.
    for (int32_t at = 0; at < frames;) {
        const int32_t piece = std::min(frames - at, 300);
        ASSERT_EQ(decoder->decode(decoded.data() + at, piece, 0), piece);
        at += piece;
    }
    EXPECT_EQ(decoder->decode(decoded.data(), 1, 0), 0);
    EXPECT_GE(snrDb(expected, decoded), 20.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, NellymoserFixtureTest,
                         testing::Values("nelly_tone8000", "nelly_chirp8000", "nelly_tone11025",
                                         "nelly_chirp11025", "nelly_tone16000", "nelly_chirp16000",
                                         "nelly_tone22050", "nelly_chirp22050", "nelly_tone44100",
                                         "nelly_chirp44100"));

// A block read from a ring: it starts at byte 40 of 64 and wraps; the call takes exactly 512 bits.
TEST_F(NellymoserCodecTest, ReadsOneBlockAcrossTheWrap)
{
    const auto packets = fixturePackets("nelly_tone8000.packets");
    ASSERT_GT(packets.size(), 2u);
    std::vector<uint8_t> block(packets[2].begin(), packets[2].begin() + 64);
    std::vector<uint8_t> ring(64);
    for (size_t i = 0; i < 64; ++i)
        ring[(i + 40) % 64] = block[i];

    auto decodeAt = [](std::vector<uint8_t>& data, uint16_t at, std::vector<int16_t>& out) {
        Nellymoser::Handle* handle = nullptr;
        EXPECT_EQ(Nellymoser::createDecoder(&handle), Nellymoser::kOk);
        Nellymoser::Request request;
        request.samples = out.data();
        request.data = data.data();
        request.dataSize = uint16_t(data.size());
        request.readByte = at;
        EXPECT_EQ(Nellymoser::decode(handle, &request), Nellymoser::kOk);
        EXPECT_EQ(request.sampleCount, Nellymoser::kBlockSamples);
        EXPECT_EQ(request.readByte, at);
        EXPECT_EQ(request.readBit, 0);
        EXPECT_EQ(Nellymoser::destroyDecoder(&handle), Nellymoser::kOk);
        EXPECT_EQ(handle, nullptr);
    };
    std::vector<int16_t> straight(256), wrapped(256);
    decodeAt(block, 0, straight);
    decodeAt(ring, 40, wrapped);
    EXPECT_GT(rms(straight.data(), straight.size()), 100);
    // Equal but for the noise in bins given no bits, whose sign follows the clock.
    EXPECT_GE(snrDb(straight, wrapped), 20.0);
}

// Every fault present at once, then mended one at a time: the codes come in checking order.
TEST_F(NellymoserCodecTest, ChecksRequestsInOrder)
{
    Nellymoser::Handle* decoder = nullptr;
    Nellymoser::Handle* encoder = nullptr;
    ASSERT_EQ(Nellymoser::createDecoder(&decoder), Nellymoser::kOk);
    ASSERT_EQ(Nellymoser::createEncoder(&encoder), Nellymoser::kOk);
    EXPECT_EQ(Nellymoser::decode(nullptr, nullptr), Nellymoser::kBadHandle);
    EXPECT_EQ(Nellymoser::decode(encoder, nullptr), Nellymoser::kNotDecoder);
    EXPECT_EQ(Nellymoser::destroyDecoder(&encoder), Nellymoser::kNotEncoder);
    EXPECT_EQ(Nellymoser::destroyDecoder(nullptr), Nellymoser::kNoRequest);

    uint8_t data[64] = {};
    int16_t samples[256];
    Nellymoser::Request request;
    request.dataSize = 64;
    request.readByte = 64;
    request.writeByte = 70;
    request.readBit = 8;
    request.writeBit = 9;
    const struct
    {
        int expected;
        void (*mend)(Nellymoser::Request&, uint8_t*, int16_t*);
    } steps[] = {
        {Nellymoser::kNoData, [](Nellymoser::Request& r, uint8_t* d, int16_t*) { r.data = d; }},
        {Nellymoser::kNoSamples, [](Nellymoser::Request& r, uint8_t*, int16_t* s) { r.samples = s; }},
        {Nellymoser::kBadReadByte, [](Nellymoser::Request& r, uint8_t*, int16_t*) { r.readByte = 0; }},
        {Nellymoser::kBadWriteByte, [](Nellymoser::Request& r, uint8_t*, int16_t*) { r.writeByte = 63; }},
        {Nellymoser::kBadReadBit, [](Nellymoser::Request& r, uint8_t*, int16_t*) { r.readBit = 7; }},
        {Nellymoser::kBadWriteBit, [](Nellymoser::Request& r, uint8_t*, int16_t*) { r.writeBit = 0; }},
        {Nellymoser::kOk, nullptr},
    };
    EXPECT_EQ(Nellymoser::decode(decoder, nullptr), Nellymoser::kNoRequest);
    for (const auto& step : steps) {
        EXPECT_EQ(Nellymoser::decode(decoder, &request), step.expected);
        if (step.mend)
            step.mend(request, data, samples);
    }
    // A failed call leaves the positions alone; the good one advanced them.
    EXPECT_EQ(request.readByte, 0);
    EXPECT_EQ(request.readBit, 7);
    EXPECT_EQ(Nellymoser::destroyEncoder(&encoder), Nellymoser::kOk);
    EXPECT_EQ(Nellymoser::destroyDecoder(&decoder), Nellymoser::kOk);
    EXPECT_EQ(Nellymoser::destroyDecoder(&decoder), Nellymoser::kBadHandle);
}

// Scales that overflow to what is not a number play as silence instead of an undefined conversion
// (the float-cast check of this build reports one); found by the fuzz target.
TEST_F(NellymoserCodecTest, OverflowingScalesPlayAsSilence)
{
    const uint8_t block[] = { 0x00, 0x00, 0xc9, 0xc9, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x6e, 0x6e, 0x6e, 0x6e, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xc9, 0xc9, 0xc9, 0xc9, 0xc9, 0xc9, 0xc9, 0xc9, 0xc9, 0xc9, 0xc9, 0xc9, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x6e, 0x6e, 0x6e, 0x6e, 0x7a, 0x7a, 0x7a, 0x7a, 0x7a, 0x7a, 0x7a, 0x7a, 0x7a, 0x2a, 0x7a, 0x7a, 0x7a, 0x7a, 0x7a, 0xd4, 0xd4, 0xd4};
    EXPECT_EQ(fuzzSoundDecoder(media::soundformat::kNellymoser, block, sizeof block), 0);
}

} // namespace
} // namespace media
