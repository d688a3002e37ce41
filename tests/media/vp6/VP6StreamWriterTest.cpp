#include "media/video/vp6/VP6BitReaders.h"
#include "media/vp6/VP6StreamWriter.h"

#include <gtest/gtest.h>

#include <random>

namespace media::vp6 {
namespace {

// Random decisions at every probability, ordinary and equiprobable mixed, read back as written.
TEST(VP6StreamWriterTest, BoolEncoderRoundTripsEveryProbability)
{
    std::mt19937 random(3);
    struct Decision
    {
        int bit;
        int prob;
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<Decision> decisions;
        for (int i = 0; i < 5000; ++i) {
            const int prob = std::uniform_int_distribution<int>(-1, 255)(random);
            const int threshold = prob < 0 ? 128 : prob;
            const int bit = std::uniform_int_distribution<int>(0, 255)(random) >= threshold ? 1 : 0;
            decisions.push_back({round % 2 ? bit : int(random() & 1), prob});
        }
        testing::VP6BoolEncoder encoder;
        for (const Decision& d : decisions) {
            if (d.prob < 0)
                encoder.encodeBit(d.bit);
            else
                encoder.encodeBool(d.bit, uint32_t(d.prob));
        }
        const std::vector<uint8_t> bytes = encoder.finish();
        VP6BoolDecoder decoder;
        decoder.init(bytes.data(), bytes.data() + bytes.size());
        for (size_t i = 0; i < decisions.size(); ++i) {
            const Decision& d = decisions[i];
            const int bit = d.prob < 0 ? decoder.decodeBit() : decoder.decodeBool(uint32_t(d.prob));
            ASSERT_EQ(bit, d.bit) << "round " << round << " decision " << i << " probability " << d.prob;
        }
    }
}

} // namespace
} // namespace media::vp6
