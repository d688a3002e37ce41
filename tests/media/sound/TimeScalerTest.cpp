#include "media/sound/TimeScaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace media {
namespace {

std::vector<int16_t> tone(int32_t samples, double hz, int32_t rate)
{
    std::vector<int16_t> out(size_t(samples), 0);
    for (int32_t i = 0; i < samples; ++i)
        out[size_t(i)] = int16_t(std::lrint(8000 * std::sin(2 * M_PI * hz * i / rate)));
    return out;
}

// Runs the whole input through in pieces; answers everything produced.
std::vector<int16_t> scaleAll(TimeScaler& scaler, const std::vector<int16_t>& input, int32_t piece)
{
    std::vector<int16_t> out;
    std::vector<int16_t> room(8192);
    for (size_t at = 0; at < input.size(); at += size_t(piece)) {
        const int32_t count = int32_t(std::min(input.size() - at, size_t(piece)));
        int32_t produced = int32_t(room.size());
        int32_t offset = 0;
        EXPECT_TRUE(scaler.process(input.data() + at, count, room.data(), produced, false, offset));
        out.insert(out.end(), room.begin(), room.begin() + produced);
    }
    return out;
}

TEST(TimeScalerTest, WindowsFollowTheRateAndFactor)
{
    TimeScaler scaler(8000, 1.25);
    EXPECT_EQ(scaler.outputWindow(), 270);
    EXPECT_EQ(scaler.inputWindow(), 337);
    for (auto [rate, window] : {std::pair{11025, 360}, {22050, 730}, {44100, 1480}, {48000, 1567}}) {
        EXPECT_EQ(TimeScaler::windowForRate(rate), window) << rate;
    }
    const auto out = scaleAll(scaler, tone(337 * 10, 440, 8000), 100);
    EXPECT_EQ(out.size(), 2700u);
}

TEST(TimeScalerTest, FactorOnePassesAudioThrough)
{
    TimeScaler scaler(8000, 1.0);
    const auto input = tone(270 * 6, 300, 8000);
    const auto out = scaleAll(scaler, input, 123);
    ASSERT_EQ(out.size(), 270u * 6);
    EXPECT_EQ(out, input);
}

TEST(TimeScalerTest, TooLittleRoomAsksForMoreAndConsumesNothing)
{
    TimeScaler scaler(8000, 1.25);
    const auto input = tone(700, 440, 8000);
    std::vector<int16_t> room(1000);
    int32_t produced = 100;
    int32_t offset = 0;
    EXPECT_FALSE(scaler.process(input.data(), 700, room.data(), produced, false, offset));
    EXPECT_EQ(produced, 540);
    produced = int32_t(room.size());
    EXPECT_TRUE(scaler.process(input.data(), 700, room.data(), produced, false, offset));
    EXPECT_EQ(produced, 540);
    // Flushing adds the staged tail at the output's pace.
    produced = int32_t(room.size());
    EXPECT_TRUE(scaler.process(input.data(), 0, room.data(), produced, true, offset));
    EXPECT_EQ(produced, int32_t((700 - 674) / 1.25));
}

TEST(TimeScalerTest, LoweringTheFactorScalesEveryWholeStagedWindow)
{
    // 300 samples staged under a 337-sample window are more than the 270 of factor 1.
    TimeScaler scaler(8000, 1.25);
    const auto input = tone(1080, 300, 8000);
    std::vector<int16_t> room(1000, -1);
    int32_t produced = int32_t(room.size());
    int32_t offset = 0;
    EXPECT_TRUE(scaler.process(input.data(), 300, room.data(), produced, false, offset));
    EXPECT_EQ(produced, 0);
    scaler.setFactor(1.0);
    produced = int32_t(room.size());
    EXPECT_TRUE(scaler.process(input.data() + 300, 0, room.data(), produced, false, offset));
    ASSERT_EQ(produced, 270);
    std::vector<int16_t> out(room.begin(), room.begin() + produced);
    produced = int32_t(room.size());
    EXPECT_TRUE(scaler.process(input.data() + 300, 780, room.data(), produced, false, offset));
    ASSERT_EQ(produced, 810) << "the 30 samples left staged join the next windows";
    out.insert(out.end(), room.begin(), room.begin() + produced);
    EXPECT_EQ(out, input);
}

TEST(TimeScalerTest, FasterAndSlowerKeepThePitch)
{
    for (double factor : {1.25, 0.8, 0.6}) {
        TimeScaler scaler(8000, factor);
        const auto input = tone(8000, 400, 8000);
        const auto out = scaleAll(scaler, input, 512);
        ASSERT_GT(out.size(), 1000u) << factor;
        EXPECT_NEAR(double(out.size()), 8000 / factor, scaler.outputWindow() + 8000 / factor * 0.02) << factor;
        int crossings = 0;
        for (size_t i = 1; i < out.size(); ++i)
            crossings += (out[i - 1] < 0) != (out[i] < 0);
        const double hz = crossings / 2.0 / (double(out.size()) / 8000);
        EXPECT_NEAR(hz, 400, 40) << factor;
    }
}

} // namespace
} // namespace media
