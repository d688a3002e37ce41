#include "media/sound/SampleDropper.h"
#include "media/sound/TimeScaleFilter.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace media::catchuptest {
namespace {

// Sound format words: uncompressed 16-bit at 44.1 kHz, mono and stereo.
constexpr uint32_t kMono44 = 0x0e;
constexpr uint32_t kStereo44 = 0x0f;

std::vector<int16_t> tone(int32_t frames, int channels, double hz = 440, int32_t rate = 44100)
{
    std::vector<int16_t> out;
    for (int32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(int16_t(std::lrint((c ? -6000 : 8000) * std::sin(2 * M_PI * hz * i / rate))));
    return out;
}

TEST(AudioCatchUpFilterTest, TheDropperTakesEveryNthFrameFromTheFirst)
{
    SampleDropper dropper;
    std::vector<int16_t> mono(32);
    for (int16_t i = 0; i < 32; ++i)
        mono[size_t(i)] = i;
    EXPECT_EQ(dropper.filterSamples(mono.data(), 32, 0, 64, kMono44), 32) << "n = 0 changes nothing";
    ASSERT_EQ(dropper.filterSamples(mono.data(), 32, 16, 64, kMono44), 30);
    std::vector<int16_t> kept(mono.begin(), mono.begin() + 30);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], int16_t(i < 15 ? i + 1 : i + 2)) << "frames 0 and 16 go, at " << i;

    std::vector<int16_t> stereo {10, 11, 20, 21, 30, 31, 40, 41, 50, 51};
    ASSERT_EQ(dropper.filterSamples(stereo.data(), 5, 2, 20, kStereo44), 2);
    EXPECT_EQ(std::vector<int16_t>(stereo.begin(), stereo.begin() + 4), (std::vector<int16_t> {20, 21, 40, 41})) << "stereo frames go whole";
}

TEST(AudioCatchUpFilterTest, MidAndSideJoinHeldWithinSixteenBits)
{
    const int16_t mid[] = {20000, -20000, 1000, 32767};
    const int16_t side[] = {20000, -20000, -300, 0};
    int16_t leftRight[8];
    TimeScaleFilter::toLeftRight(mid, side, 4, leftRight);
    EXPECT_EQ(std::vector<int16_t>(leftRight, leftRight + 8), (std::vector<int16_t> {32767, 0, -32767, 0, 700, 1300, 32767, 32767}));
}

TEST(AudioCatchUpFilterTest, NothingPassesUntilCatchUpBeginsAndFactorOneKeepsTheSound)
{
    TimeScaleFilter filter;
    std::vector<int16_t> block = tone(1000, 2);
    const std::vector<int16_t> original = block;
    EXPECT_EQ(filter.filterSamples(block.data(), 1000, 0, 4000, kStereo44), 1000);
    EXPECT_EQ(block, original) << "n = 0 before any scaling leaves the block alone";

    // At n = 1 the engines pass their windows through unchanged, a whole window at a time.
    std::vector<int16_t> out;
    for (int round = 0; round < 4; ++round) {
        std::vector<int16_t> piece = original;
        piece.resize(2 * (1000 + 1480));
        const int32_t frames = filter.filterSamples(piece.data(), 1000, 1, int32_t(piece.size() * 2), kStereo44);
        out.insert(out.end(), piece.begin(), piece.begin() + frames * 2);
    }
    ASSERT_EQ(out.size(), 2u * 1480 * 2) << "two 44.1 kHz windows of 4000 frames";
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], original[i % 2000], 1) << i;
}

TEST(AudioCatchUpFilterTest, AChangeOfChannelsRebuildsTheEnginesAndLongBlocksAreScaledInChunks)
{
    TimeScaleFilter filter;
    std::vector<int16_t> mono = tone(4410, 1);
    const int32_t monoFrames = filter.filterSamples(mono.data(), 4410, 16, 4410 * 2 + 2960, kMono44);
    EXPECT_GT(monoFrames, 0);

    // 5000 stereo frames, more than one chunk: scaled as a whole, nothing lost, left and right
    // kept apart.
    std::vector<int16_t> stereo = tone(20000, 2);
    int64_t produced = 0;
    for (int32_t at = 0; at < 20000; at += 5000) {
        std::vector<int16_t> block(stereo.begin() + at * 2, stereo.begin() + (at + 5000) * 2);
        block.resize(block.size() + 2960);
        const int32_t frames = filter.filterSamples(block.data(), 5000, 16, int32_t(block.size() * 2), kStereo44);
        EXPECT_GT(frames, 0) << at;
        for (int32_t i = 0; i < frames; ++i)
            ASSERT_NEAR(block[size_t(i) * 2 + 1], -0.75 * block[size_t(i) * 2], 2) << "right is -3/4 of left at " << at + i;
        produced += frames;
    }
    EXPECT_NEAR(double(produced), 20000.0 * 15 / 16, 1480) << "within one window of 15/16";
}

TEST(AudioCatchUpFilterTest, ScaledOutputBeyondTheRoomIsHeldForTheNextBlock)
{
    TimeScaleFilter filter;
    std::vector<int16_t> all;
    std::vector<int16_t> block = tone(4096, 1);
    const int32_t frames = filter.filterSamples(block.data(), 4096, 16, 1000 * 2, kMono44);
    EXPECT_EQ(frames, 1000);
    const int32_t held = filter.drainOutput(nullptr, 0);
    EXPECT_EQ(held, 1480 * 2 - 1000) << "two windows made, one thousand fit";
    std::vector<int16_t> rest(static_cast<size_t>(held));
    EXPECT_EQ(filter.drainOutput(rest.data(), held), held);
    EXPECT_EQ(filter.drainOutput(nullptr, 0), 0);
}

void writeWav(const std::string& path, const std::vector<int16_t>& samples, int32_t rate)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(uint32_t(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
}

TEST(AudioCatchUpFilterTest, ALaggingToneShortensAsSoxTempoDoesAndKeepsItsPitch)
{
    const std::vector<int16_t> input = tone(3 * 44100, 1);
    TimeScaleFilter filter;
    std::vector<int16_t> output;
    for (size_t at = 0; at < input.size(); at += 4410) {
        const size_t count = std::min<size_t>(4410, input.size() - at);
        std::vector<int16_t> block(input.begin() + ptrdiff_t(at), input.begin() + ptrdiff_t(at + count));
        block.resize(count + 1480);
        const int32_t frames = filter.filterSamples(block.data(), int32_t(count), 16, int32_t(block.size() * 2), kMono44);
        output.insert(output.end(), block.begin(), block.begin() + frames);
    }

    const tests::TemporaryFolder scratch("catchup");
    ASSERT_FALSE(scratch.path().empty());
    const std::string source = scratch.path() + "/tone.wav", scaled = scratch.path() + "/scaled.wav";
    writeWav(source, input, 44100);
    writeWav(scaled, output, 44100);
    const std::string command = std::string(NUMPY_PYTHON3) + " " + CATCHUP_CHECK + " " + source + " " + scaled + " " + SOX + " 1.0667";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int ours = 0, theirs = 0;
    double ourPeak = 0, theirPeak = 0;
    const int read = std::fscanf(pipe, "ours %d %lf sox %d %lf", &ours, &ourPeak, &theirs, &theirPeak);
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_EQ(read, 4);
    EXPECT_NEAR(ours, 3 * 44100 * 15.0 / 16, 3 * 44100 * 15.0 / 16 * 0.01) << "16/15 shorter";
    EXPECT_NEAR(ours, theirs, theirs * 0.01) << "as long as sox's";
    EXPECT_NEAR(ourPeak, 440, 2);
    EXPECT_NEAR(theirPeak, 440, 2);
}

} // namespace
} // namespace media::catchuptest
