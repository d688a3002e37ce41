#include "media/video/vp6/VP6Decoder.h"
#include "media/vp6/VP6Oracle.h"
#include "media/vp6/VP6StreamWriter.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace media::vp6 {
namespace {

using testing::VP6FrameChoices;
using testing::VP6StreamSettings;
using testing::VP6StreamWriter;

const char* const kModeNames[10] = {"zero", "intra", "coded", "nearest", "near", "golden zero", "golden coded",
                                    "four vectors", "golden nearest", "golden near"};

// The first difference of a decoded picture from ffmpeg's planes, named by frame, macroblock, mode
// and vector; empty when they agree.
std::string compareFrame(const VP6FrameBuffer& ours, const std::vector<uint8_t>& reference,
                         const std::vector<testing::VP6WrittenMacroblock>& macroblocks, int32_t mbCols, size_t frame,
                         const uint8_t* alphaPlane, int32_t alphaStride, size_t alphaAt)
{
    const int32_t w = ours.yWidth, h = ours.yHeight;
    struct Plane
    {
        const char* name;
        const uint8_t* data;
        int32_t stride, width, height, scale;
        size_t at;
    };
    const size_t luma = size_t(w) * h, quarter = luma / 4;
    std::vector<Plane> planes = {{"Y", ours.y, ours.yStride, w, h, 16, 0},
                                 {"U", ours.u, ours.uvStride, w / 2, h / 2, 8, luma},
                                 {"V", ours.v, ours.uvStride, w / 2, h / 2, 8, luma + quarter}};
    if (alphaPlane)
        planes.push_back({"A", alphaPlane, alphaStride, w, h, 16, alphaAt});
    for (const Plane& plane : planes)
        for (int32_t y = 0; y < plane.height; ++y)
            for (int32_t x = 0; x < plane.width; ++x) {
                const uint8_t mine = plane.data[ptrdiff_t(y) * plane.stride + x];
                const uint8_t theirs = reference[plane.at + size_t(y) * plane.width + x];
                if (mine == theirs)
                    continue;
                const int32_t column = x / plane.scale, row = y / plane.scale;
                const auto& mb = macroblocks[size_t(row * mbCols + column)];
                std::ostringstream text;
                text << "frame " << frame << " plane " << plane.name << " pixel (" << x << ", " << y << ") " << int(mine)
                     << " vs ffmpeg " << int(theirs) << ": macroblock (" << column << ", " << row << ") mode "
                     << kModeNames[mb.mode] << " vector (" << mb.vector[0] << ", " << mb.vector[1] << ")";
                return text.str();
            }
    return {};
}

struct StreamCase
{
    const char* name;
    VP6StreamSettings settings;
    uint32_t seed;
    bool alpha;
};

void checkAgainstFfmpeg(const StreamCase& c, const std::vector<VP6FrameChoices>& choices)
{
    VP6StreamWriter colour(c.settings, c.seed), alpha(c.settings, c.seed + 1000);
    std::vector<std::vector<uint8_t>> packets;
    std::vector<std::vector<uint8_t>> colourFrames, alphaFrames;
    std::vector<std::vector<testing::VP6WrittenMacroblock>> written;
    for (const VP6FrameChoices& frame : choices) {
        colourFrames.push_back(colour.writeFrame(frame));
        written.push_back(colour.macroblocks());
        std::vector<uint8_t> packet = colourFrames.back();
        if (c.alpha) {
            alphaFrames.push_back(alpha.writeFrame(frame));
            const size_t n = packet.size();
            packet.insert(packet.begin(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            packet.insert(packet.end(), alphaFrames.back().begin(), alphaFrames.back().end());
        }
        packets.push_back(std::move(packet));
    }
    tests::TemporaryFolder scratch("vp6");
    const std::string flv = scratch.file("stream.flv");
    ASSERT_TRUE(testing::writeFlv(flv, packets, c.alpha ? 5 : 4, 0));
    const int32_t w = 16 * c.settings.mbCols, h = 16 * c.settings.mbRows;
    const auto reference = testing::ffmpegFrames(flv, w, h, c.alpha);
    ASSERT_EQ(reference.size(), packets.size()) << c.name;
    std::unique_ptr<VP6Decoder> decoder(VP6Decoder::create(0, 0, false));
    std::unique_ptr<VP6Decoder> alphaDecoder(c.alpha ? VP6Decoder::create(0, 0, true) : nullptr);
    for (size_t i = 0; i < packets.size(); ++i) {
        ASSERT_EQ(decoder->decodeFrame(colourFrames[i].data(), uint32_t(colourFrames[i].size())), 0) << c.name << " frame " << i;
        const uint8_t* alphaPlane = nullptr;
        int32_t alphaStride = 0;
        if (c.alpha) {
            ASSERT_EQ(alphaDecoder->decodeFrame(alphaFrames[i].data(), uint32_t(alphaFrames[i].size())), 0);
            alphaPlane = alphaDecoder->picture()->y;
            alphaStride = alphaDecoder->picture()->yStride;
        }
        const std::string difference = compareFrame(*decoder->picture(), reference[i], written[i], c.settings.mbCols, i,
                                                     alphaPlane, alphaStride, size_t(w) * h * 3 / 2);
        EXPECT_EQ(difference, "") << c.name;
        if (!difference.empty())
            return;
    }
}

VP6FrameChoices keyFrame(std::mt19937& random, bool huffman)
{
    VP6FrameChoices f;
    f.key = true;
    f.quantiser = std::uniform_int_distribution<int32_t>(0, 63)(random);
    f.huffman = huffman;
    f.coefficientDensity = std::uniform_real_distribution<double>(0.02, 0.5)(random);
    f.modelUpdates = 0.15;
    return f;
}

TEST(VP6OracleTest, KeyFramesMatchFfmpeg)
{
    std::mt19937 random(7);
    for (int32_t subVersion : {6, 7, 8})
        for (bool huffman : {false, true})
            for (int32_t filterHeader : {0, 1}) {
                VP6StreamSettings settings;
                settings.mbCols = 5;
                settings.mbRows = 4;
                settings.subVersion = subVersion;
                settings.filterHeader = filterHeader;
                std::vector<VP6FrameChoices> frames;
                for (int i = 0; i < 4; ++i) {
                    frames.push_back(keyFrame(random, huffman));
                    frames.back().separatedTokens = huffman || (i & 1);
                }
                const std::string name = "sub-version " + std::to_string(subVersion) + (huffman ? " Huffman" : " bool") +
                                         " filter header " + std::to_string(filterHeader);
                checkAgainstFfmpeg({name.c_str(), settings, uint32_t(subVersion * 10 + huffman * 2 + filterHeader), false},
                                   frames);
            }
}

VP6FrameChoices interFrame(std::mt19937& random, bool huffman, int32_t filterHeader, int32_t subVersion, int32_t reach)
{
    VP6FrameChoices f = keyFrame(random, huffman);
    f.key = false;
    f.separatedTokens = huffman || !filterHeader || (random() & 1);
    f.coefficientDensity = std::uniform_real_distribution<double>(0.0, 0.15)(random);
    f.goldenRefresh = (random() % 4) == 0;
    f.vectorReach = reach;
    if (filterHeader) {
        f.referenceFilter = int32_t(random() % 4);
        if (f.referenceFilter == 1)
            f.referenceFilter = 0;
        f.writeFilter = subVersion >= 8 && (random() & 1);
        f.filterMode = int32_t(random() % 3);
        f.thresholdBits = int32_t(random() % 32);
        f.maxVectorCode = 1 + int32_t(random() % 7);
        f.filterSelection = int32_t(random() % 17);
    }
    return f;
}

TEST(VP6OracleTest, InterFramesMatchFfmpeg)
{
    std::mt19937 random(11);
    for (int32_t subVersion : {6, 7, 8})
        for (bool huffman : {false, true})
            for (int32_t filterHeader : {0, 1}) {
                VP6StreamSettings settings;
                settings.mbCols = 6;
                settings.mbRows = 4;
                settings.subVersion = subVersion;
                settings.filterHeader = filterHeader;
                std::vector<VP6FrameChoices> frames = {keyFrame(random, huffman)};
                if (filterHeader) {
                    frames[0].filterMode = int32_t(random() % 3);
                    frames[0].thresholdBits = int32_t(random() % 32);
                    frames[0].maxVectorCode = 1 + int32_t(random() % 7);
                    frames[0].filterSelection = int32_t(random() % 17);
                }
                for (int i = 0; i < 6; ++i)
                    frames.push_back(interFrame(random, huffman, filterHeader, subVersion, i < 3 ? 24 : 255));
                const std::string name = "inter, sub-version " + std::to_string(subVersion) + (huffman ? " Huffman" : " bool") +
                                         " filter header " + std::to_string(filterHeader);
                checkAgainstFfmpeg({name.c_str(), settings, uint32_t(100 + subVersion * 10 + huffman * 2 + filterHeader), false},
                                   frames);
            }
}

// Codec 5: the alpha frame follows the colour frame and decodes as a luma-only picture.
TEST(VP6OracleTest, AlphaMatchesFfmpeg)
{
    std::mt19937 random(5);
    for (bool huffman : {false, true}) {
        VP6StreamSettings settings;
        settings.mbCols = 5;
        settings.mbRows = 3;
        settings.subVersion = huffman ? 7 : 8;
        settings.filterHeader = 1;
        std::vector<VP6FrameChoices> frames = {keyFrame(random, huffman)};
        for (int i = 0; i < 4; ++i)
            frames.push_back(interFrame(random, huffman, 1, settings.subVersion, 64));
        frames.push_back(keyFrame(random, huffman));
        frames.push_back(interFrame(random, huffman, 1, settings.subVersion, 64));
        checkAgainstFfmpeg({huffman ? "alpha, Huffman" : "alpha, bool", settings, huffman ? 31u : 37u, true}, frames);
    }
}

} // namespace
} // namespace media::vp6
