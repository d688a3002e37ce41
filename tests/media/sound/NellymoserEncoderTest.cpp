#include "media/sound/Nellymoser.h"
#include "sound/VoiceFixtures.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>


#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace media {
namespace {

using namespace voicetest;

// The best ratio over the lags a codec's transform delay can take.
double bestSnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded)
{
    double best = -100;
    for (size_t lag = 0; lag <= 600; ++lag) {
        double signal = 0;
        double noise = 0;
        for (size_t i = 0; i + lag < decoded.size() && i < reference.size(); ++i) {
            signal += double(reference[i]) * reference[i];
            const double error = double(decoded[i + lag]) - reference[i];
            noise += error * error;
        }
        best = std::max(best, 10 * std::log10(signal / std::max(noise, 1.0)));
    }
    return best;
}

void put24(std::string& out, uint32_t value)
{
    out += char(value >> 16);
    out += char(value >> 8);
    out += char(value);
}

struct Signal
{
    std::string name;
    // The FLV sound header byte that tells the decoder the rate.
    uint8_t header;
    int rate;
    friend void PrintTo(const Signal& signal, std::ostream* out) { *out << signal.name; }
};

class NellymoserEncoderTest : public CodecHeapParamTest<Signal> {};
using NellymoserCodecTest = CodecHeapTest;

// ffmpeg decodes what we encode nearly as well as what it encodes itself.
TEST_P(NellymoserEncoderTest, TheReferenceDecodesOurBlocks)
{
    const std::string name = GetParam().name;
    auto wav = fixtureBytes(name + ".wav");
    ASSERT_GT(wav.size(), 44u);
    std::vector<int16_t> source((wav.size() - 44) / 2);
    std::memcpy(source.data(), wav.data() + 44, source.size() * 2);

    Nellymoser::Handle* encoder = nullptr;
    ASSERT_EQ(Nellymoser::createEncoder(&encoder), Nellymoser::kOk);
    std::string flv("FLV\x01\x04\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    for (size_t at = 0; at + 256 <= source.size(); at += 256) {
        const auto timestamp = uint32_t(at * 1000 / size_t(GetParam().rate));
        uint8_t block[Nellymoser::kBlockBytes] = {};
        Nellymoser::Request request;
        request.samples = source.data() + at;
        request.data = block;
        request.dataSize = sizeof block;
        ASSERT_EQ(Nellymoser::encode(encoder, &request), Nellymoser::kOk);
        EXPECT_EQ(request.writeByte, 0);
        EXPECT_EQ(request.writeBit, 0);
        flv += '\x08';
        put24(flv, 65);
        put24(flv, timestamp);
        flv += std::string(4, '\0');
        flv += char(GetParam().header);
        flv.append(reinterpret_cast<const char*>(block), sizeof block);
        const uint32_t tagSize = 11 + 65;
        flv += char(tagSize >> 24);
        flv += char(tagSize >> 16);
        flv += char(tagSize >> 8);
        flv += char(tagSize);
    }
    EXPECT_EQ(Nellymoser::destroyEncoder(&encoder), Nellymoser::kOk);

    const tests::TemporaryFolder folder("nelly");
    ASSERT_FALSE(folder.path().empty());
    const std::string input = folder.path() + "/ours.flv";
    const std::string output = folder.path() + "/ours.pcm";
    std::ofstream(input, std::ios::binary) << flv;
    const std::string command =
        std::string(FFMPEG) + " -loglevel error -y -i " + input + " -f s16le -ac 1 " + output + " 2>/dev/null";
    const int status = std::system(command.c_str());
    std::ifstream in(output, std::ios::binary);
    const std::string decodedBytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(status, 0);
    std::vector<int16_t> ours(decodedBytes.size() / 2);
    std::memcpy(ours.data(), decodedBytes.data(), ours.size() * 2);

    const double own = bestSnrDb(source, fixtureSamples(name + ".pcm"));
    const double ourSnr = bestSnrDb(source, ours);
    EXPECT_GE(ourSnr, own - 1.0) << "ffmpeg's own encode: " << own << " dB";
    RecordProperty("snr_db", std::to_string(ourSnr) + " (ffmpeg's own " + std::to_string(own) + ")");
}

INSTANTIATE_TEST_SUITE_P(Signals, NellymoserEncoderTest,
                         testing::Values(Signal {"nelly_tone8000", 0x52, 8000}, Signal {"nelly_chirp8000", 0x52, 8000},
                                         Signal {"nelly_tone16000", 0x42, 16000},
                                         Signal {"nelly_chirp16000", 0x42, 16000},
                                         Signal {"nelly_chirp11025", 0x66, 11025},
                                         Signal {"nelly_chirp22050", 0x6a, 22050},
                                         Signal {"nelly_chirp44100", 0x6e, 44100}));

TEST_F(NellymoserCodecTest, EncoderCallsCheckTheirHandle)
{
    Nellymoser::Handle* decoder = nullptr;
    ASSERT_EQ(Nellymoser::createDecoder(&decoder), Nellymoser::kOk);
    int16_t samples[256] = {};
    uint8_t block[64] = {};
    Nellymoser::Request request;
    request.samples = samples;
    request.data = block;
    request.dataSize = 64;
    EXPECT_EQ(Nellymoser::encode(decoder, &request), Nellymoser::kNotEncoder);
    EXPECT_EQ(Nellymoser::encode(nullptr, &request), Nellymoser::kBadHandle);
    EXPECT_EQ(Nellymoser::destroyDecoder(&decoder), Nellymoser::kOk);
}

} // namespace
} // namespace media
