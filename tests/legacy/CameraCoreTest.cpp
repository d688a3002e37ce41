#include "legacy/CameraCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace legacy {
namespace {

// A device with fixed modes, each at its own rate, whose frame the test sets.
class ListedModes final : public CameraDevice {
public:
    explicit ListedModes(std::vector<CameraNativeMode> modes) : modes_(std::move(modes)) {}
    std::string name() const override { return "Listed"; }
    std::string position() const override { return "back"; }
    void setCaptureModes(std::vector<CameraNativeMode>& modes, double) override
    {
        if (modes.empty())
            modes = modes_;
    }
    bool start() override { return running = true; }
    void stop() override { running = false; }
    void copyFrame(uint32_t* destination, int32_t width, int32_t height) override
    {
        std::fill(destination, destination + size_t(width) * size_t(height), pixel);
    }
    double processorLoad() const override { return load; }

    bool running = false;
    uint32_t pixel = 0;
    double load = 10;

private:
    std::vector<CameraNativeMode> modes_;
};

TEST(CameraCoreTest, RequestsAreHeldToTheLargestSideAndTheRateToSixty)
{
    CameraCore core("0", nullptr);
    const struct {
        int32_t width, height;
        double fps;
        int32_t keptWidth, keptHeight;
        double keptFps;
    } rows[] = {
        {3000, 1000, 15, 1920, 640, 15}, {1000, 3000, 15, 640, 1920, 15}, {640, 480, 75, 640, 480, 60},
        {640, 480, -3, 640, 480, 0},     {0, -5, 10, 1, 1, 10},
    };
    for (const auto& row : rows) {
        core.setMode(row.width, row.height, row.fps, true);
        EXPECT_EQ(core.width(), row.keptWidth) << row.width << " x " << row.height;
        EXPECT_EQ(core.height(), row.keptHeight) << row.width << " x " << row.height;
        EXPECT_EQ(core.requestedFps(), row.keptFps) << row.fps;
    }
    EXPECT_EQ(core.settingsChanges(), 5);
}

TEST(CameraCoreTest, SettersClampAsTheCoreKeepsThem)
{
    CameraCore core("0", nullptr);
    core.initDefaults();
    EXPECT_EQ(core.width(), 160);
    EXPECT_EQ(core.height(), 120);
    EXPECT_EQ(core.requestedFps(), 15);
    core.setMotionLevel(120, -5);
    EXPECT_EQ(core.motionLevel(), 100);
    EXPECT_EQ(core.motionTimeout(), 0);
    core.setMotionLevel(30, -1);
    EXPECT_EQ(core.motionLevel(), 30);
    EXPECT_EQ(core.motionTimeout(), 2000);
    core.setQuality(0, 0);
    EXPECT_EQ(core.bandwidth(), 16384) << "both zero change nothing";
    EXPECT_EQ(core.quality(), 0);
    core.setQuality(-10, 50);
    EXPECT_EQ(core.bandwidth(), 0);
    EXPECT_EQ(core.quality(), 50);
    core.setKeyFrameInterval(0);
    EXPECT_EQ(core.keyFrameInterval(), 1);
    core.setKeyFrameInterval(1000);
    EXPECT_EQ(core.keyFrameInterval(), 300);
}

TEST(CameraCoreTest, ModesAreScoredByAreaAndRateAndTheChoiceCutToTheRequest)
{
    // Request 1 x 5: a 1 x 4 mode has 80 % of its area, a 2 x 7 one cut to 1 x 7 has 140 %.
    EXPECT_EQ(CameraCore::areaScore(1, 5, 1, 5), 0);
    EXPECT_EQ(CameraCore::areaScore(1, 4, 1, 5), 39);
    EXPECT_EQ(CameraCore::areaScore(2, 7, 1, 5), 65);
    EXPECT_EQ(CameraCore::frameRateScore(15, 30), 50);
    EXPECT_EQ(CameraCore::frameRateScore(60, 30), 0);

    ListedModes device({{192, 144, 30, false}, {640, 480, 30, false}, {1280, 720, 30, false}, {640, 480, 15, false}});
    CameraCore core("0", &device);
    core.setMode(640, 480, 30, true);
    ASSERT_NE(core.chosenMode(), nullptr);
    EXPECT_EQ(core.chosenMode()->fps, 30) << "the same area at full rate";
    EXPECT_EQ(core.width(), 640);
    core.setMode(1920, 1080, 30, true);
    EXPECT_EQ(core.chosenMode()->width, 1280);
    EXPECT_EQ(core.width(), 1280) << "the mode's size, cut to 16:9";
    EXPECT_EQ(core.height(), 720);
    core.setMode(320, 240, 30, true);
    EXPECT_EQ(core.width(), 192) << "a third of the area scores better than four times it";
    core.setMode(600, 450, 60, true);
    EXPECT_EQ(core.chosenMode()->width, 640);
    EXPECT_EQ(core.width(), 600) << "smaller than the mode: the request";
    EXPECT_EQ(core.height(), 450);
    EXPECT_EQ(core.requestedFps(), 30) << "no faster than the mode";
}

// Drives the core's frame pump by hand.
class ManualPump : public ::testing::Test {
protected:
    ManualPump() : device({{8, 4, 10, false}}), core("0", &device)
    {
        core.setMode(8, 4, 10, true);
        core.addConsumers(1);
    }
    void pump(int32_t timeMs, bool adaptive = false)
    {
        device.pixel = 0xFF000000u | uint32_t(timeMs);
        core.framePump(adaptive, timeMs);
    }

    ListedModes device;
    CameraCore core;
};

TEST_F(ManualPump, AnEarlyFramePassesOnlyWhenTheWindowAverageReachesTheInterval)
{
    ASSERT_TRUE(core.capturing());
    EXPECT_TRUE(device.running);
    const struct {
        int32_t timeMs;
        uint64_t accepted;
    } frames[] = {{0, 1}, {150, 2}, {210, 3}, {270, 3}, {300, 4}};
    for (const auto& frame : frames) {
        pump(frame.timeMs);
        EXPECT_EQ(core.acceptedFrames(), frame.accepted) << "frame at " << frame.timeMs << " ms";
    }
    uint64_t taken = 0;
    CameraCore::Frame front = core.takeFrame(taken);
    ASSERT_NE(front.pixels, nullptr);
    EXPECT_EQ(taken, 4u);
    EXPECT_EQ(front.pixels[31], 0xFF000000u | 300u) << "the newest accepted frame";
    EXPECT_EQ(core.takeFrame(taken).pixels, nullptr) << "nothing newer";
    core.releaseFrame(front);
}

TEST_F(ManualPump, ABusyProcessorSlowsTheRateAndAnIdleOneRestoresIt)
{
    device.load = 90;
    for (int32_t t = 0; t < 4; ++t)
        pump(t * 200, true);
    EXPECT_EQ(core.currentFps(), 8);
    device.load = 50;
    for (int32_t t = 4; t < 12; ++t)
        pump(t * 200, true);
    EXPECT_EQ(core.currentFps(), 10) << "never above the request";
}

TEST(CameraCoreTest, MirroredRowsReverseThePixelsAlignedOrNot)
{
    const uint32_t row[] = {1, 2, 3, 0x04030201};
    uint32_t out[4];
    mirrorPixelRow(out, row, sizeof row);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t> {0x04030201, 3, 2, 1}));
    uint8_t bytes[17], shifted[17];
    std::memcpy(bytes + 1, row, 16);
    mirrorPixelRow(shifted + 1, bytes + 1, 16);
    std::memcpy(out, shifted + 1, 16);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t> {0x04030201, 3, 2, 1}));
}

} // namespace
} // namespace legacy
