#include "platform/ios/devices/PlatformCameraManager.h"

#include "platform/host/av/CaptureModel.h"
#include "platform/host/core/DeviceProfile.h"
#include "platform/host/testing/FedCaptureDevice.h"
#include "platform/host/uikit/Application.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace platform {
namespace {

using legacy::CameraCore;

using FrameFeeder = host::testing::FedCaptureDevice;

std::vector<std::unique_ptr<host::CaptureDevice>> feeders(std::vector<std::pair<const char*, std::vector<host::CaptureMode>>> list)
{
    std::vector<std::unique_ptr<host::CaptureDevice>> devices;
    for (auto& [position, modes] : list)
        devices.push_back(std::make_unique<FrameFeeder>(std::string(position) + " camera", position, std::move(modes)));
    return devices;
}

std::vector<std::pair<int32_t, int32_t>> sizes(const std::vector<CameraCore::NativeMode>& modes)
{
    std::vector<std::pair<int32_t, int32_t>> list;
    for (const CameraCore::NativeMode& mode : modes)
        list.emplace_back(mode.width, mode.height);
    return list;
}

class PlatformCameraTest : public ::testing::Test {
protected:
    void SetUp() override { ui::Application::shared().setStatusBarOrientation(1); }
    void TearDown() override
    {
        ui::Application::shared().setStatusBarOrientation(1);
    }

    // ImageMagick's answer for a BGRA picture and its options.
    std::vector<uint8_t> magick(const std::vector<uint8_t>& bgra, int32_t width, int32_t height, const std::string& options)
    {
        EXPECT_FALSE(scratch_.path().empty());
        std::ofstream(dir_ / "in.bgra", std::ios::binary).write(reinterpret_cast<const char*>(bgra.data()), std::streamsize(bgra.size()));
        const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " -depth 8 bgra:" + (dir_ / "in.bgra").string()
                                    + " " + options + " bgra:" + (dir_ / "out.bgra").string();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(dir_ / "out.bgra", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The picture of the camera's core after one frame, as its buffer holds it.
    static std::vector<uint8_t> captured(PlatformCamera& camera, const std::vector<uint8_t>& bgra, int32_t width, int32_t height, int32_t bytesPerRow)
    {
        static_cast<FrameFeeder&>(camera.device()).push(bgra.data(), width, height, bytesPerRow, 1000);
        uint64_t taken = 0;
        CameraCore::Frame frame = camera.core().takeFrame(taken);
        if (!frame.pixels)
            return {};
        const auto* bytes = reinterpret_cast<const uint8_t*>(frame.pixels);
        std::vector<uint8_t> copy(bytes, bytes + size_t(frame.width) * size_t(frame.height) * 4);
        camera.core().releaseFrame(frame);
        return copy;
    }

    static std::vector<uint8_t> noise(int32_t height, int32_t bytesPerRow)
    {
        std::vector<uint8_t> bytes(size_t(bytesPerRow) * size_t(height));
        uint32_t state = 12345;
        for (uint8_t& byte : bytes) {
            state = state * 1103515245u + 12345u;
            byte = uint8_t(state >> 16);
        }
        return bytes;
    }

    const tests::TemporaryFolder scratch_ {"camera-copy"};
    const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(PlatformCameraTest, EachSupportedPresetIsACaptureModeFromTheSmallest)
{
    host::CaptureModel model(feeders({{"back", {{352, 288, 30}}}, {"front", {{640, 480, 30}, {1280, 720, 30}}}}));
    PlatformCameraManager manager(model);
    const std::vector<PlatformCamera*> cameras = manager.cameras();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(sizes(cameras[0]->core().nativeModes()), (std::vector<std::pair<int32_t, int32_t>> {{194, 144}, {480, 360}}))
        << "Medium and Low only";
    EXPECT_EQ(sizes(cameras[1]->core().nativeModes()), (std::vector<std::pair<int32_t, int32_t>> {{194, 144}, {480, 360}, {640, 480}, {1280, 720}}));
    EXPECT_EQ(cameras[0]->core().id(), "0");
    EXPECT_EQ(manager.findCamera("1"), &cameras[1]->core());
    EXPECT_EQ(manager.findCamera("2"), nullptr);
    EXPECT_EQ(cameras[1]->position(), "front");

    std::vector<CameraCore::NativeMode> modes;
    cameras[0]->setCaptureModes(modes, -4);
    EXPECT_EQ(modes.front().fps, 15) << "a negative rate";
    cameras[0]->setCaptureModes(modes, 2000);
    EXPECT_EQ(modes.front().fps, 2000) << "existing modes take the rate as it is";
    modes.clear();
    cameras[0]->setCaptureModes(modes, 2000);
    EXPECT_EQ(modes.front().fps, 1000);
}

TEST_F(PlatformCameraTest, ASecondCameraPreemptsTheFirstUntilItStops)
{
    host::CaptureModel model(feeders({{"back", {{640, 480, 30}}}, {"front", {{640, 480, 30}}}}));
    PlatformCameraManager manager(model);
    PlatformCamera& first = *manager.cameras()[0];
    PlatformCamera& second = *manager.cameras()[1];
    first.core().addConsumers(1);
    ASSERT_TRUE(first.running());
    second.core().addConsumers(1);
    EXPECT_TRUE(second.running());
    EXPECT_TRUE(first.preempted());
    EXPECT_FALSE(first.running());
    EXPECT_FALSE(first.device().running()) << "one camera captures at a time";
    second.core().addConsumers(-1);
    EXPECT_FALSE(second.running());
    EXPECT_TRUE(first.running()) << "the preempted camera resumes";
    EXPECT_FALSE(first.preempted());
    EXPECT_TRUE(first.device().running());
    first.core().addConsumers(-1);
    EXPECT_FALSE(first.device().running());
}

TEST_F(PlatformCameraTest, FramesAreCroppedOrCentredAndTurnedWithTheInterface)
{
    host::CaptureModel model(feeders({{"back", {{640, 480, 30}}}, {"front", {{640, 480, 30}}}}));
    PlatformCameraManager manager(model);
    const std::vector<uint8_t> large = noise(1080, 1920 * 4);
    const std::string crop = "-gravity center -crop 640x480+0+0 +repage";
    struct Case {
        int camera;
        int32_t orientation;
        const char* turn;
        bool flip, mirror;
    } cases[] = {
        {0, 1, "-flip", true, false},  {0, 2, "-flop", false, true}, {0, 3, "-flip", true, false},
        {1, 1, "", false, false},      {1, 4, "-flip -flop", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "camera " << c.camera << ", orientation " << c.orientation);
        PlatformCamera& camera = *manager.cameras()[size_t(c.camera)];
        ui::Application::shared().setStatusBarOrientation(c.orientation);
        camera.core().setMode(640, 480, 30, true);
        camera.core().addConsumers(1);
        ASSERT_EQ(camera.core().width(), 640);
        EXPECT_EQ(captured(camera, large, 1920, 1080, 1920 * 4), magick(large, 1920, 1080, crop + " " + c.turn));
        EXPECT_EQ(camera.flipsRows(), c.flip);
        EXPECT_EQ(camera.mirrorsRows(), c.mirror);
        camera.core().addConsumers(-1);
    }

    // A smaller frame with padded rows lands in the middle; nothing past its rows is read.
    ui::Application::shared().setStatusBarOrientation(1);
    PlatformCamera& front = *manager.cameras()[1];
    front.core().setMode(640, 480, 30, true);
    front.core().addConsumers(1);
    std::vector<uint8_t> small = noise(240, 320 * 4 + 64), tight;
    for (int32_t y = 0; y < 240; ++y)
        tight.insert(tight.end(), small.begin() + y * (320 * 4 + 64), small.begin() + y * (320 * 4 + 64) + 320 * 4);
    small.resize(small.size() - 64);
    EXPECT_EQ(captured(front, small, 320, 240, 320 * 4 + 64),
              magick(tight, 320, 240, "-background '#00000000' -compose Copy -gravity center -extent 640x480"));
    front.core().addConsumers(-1);
}

TEST_F(PlatformCameraTest, CopyToVectorReadsTheImageRowsWithOpaqueAlpha)
{
    host::CaptureModel model(feeders({{"back", {{640, 480, 30}}}}));
    PlatformCameraManager manager(model);
    PlatformCamera& camera = *manager.cameras()[0];
    camera.core().setMode(64, 48, 30, true);
    camera.core().addConsumers(1);
    ASSERT_EQ(camera.core().width(), 64);
    // Pixel (x, y) of the picture holds x and y, alpha 0.
    std::vector<uint8_t> picture(64 * 48 * 4);
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            picture[size_t(y * 64 + x) * 4] = uint8_t(x);
            picture[size_t(y * 64 + x) * 4 + 1] = uint8_t(y);
        }
    }
    static_cast<FrameFeeder&>(camera.device()).push(picture.data(), 64, 48, 64 * 4, 1000);
    uint64_t taken = 0;
    CameraCore::Frame frame = camera.core().takeFrame(taken);
    ASSERT_NE(frame.pixels, nullptr);
    std::vector<uint32_t> rows(64 * 10);
    legacy::copyFrameRect(frame.pixels, 64, 48, 0, 10, 64, 20, rows.data());
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(rows[size_t(y * 64 + x)], 0xFF000000u | uint32_t(10 + y) << 8 | uint32_t(x)) << x << ", " << y;
    }
    camera.core().releaseFrame(frame);
    camera.core().addConsumers(-1);
}

TEST_F(PlatformCameraTest, AFrameWaitingForItsCoreHoldsNoLockOfTheCamera)
{
    host::CaptureModel model(feeders({{"back", {{640, 480, 30}}}}));
    PlatformCameraManager manager(model);
    PlatformCamera& camera = *manager.cameras()[0];
    camera.core().setMode(64, 48, 30, true);
    camera.core().addConsumers(1);
    const std::vector<uint8_t> picture = noise(48, 64 * 4);
    std::thread capture;
    {
        // The player thread holds the core, as a setter or a frame take does.
        std::lock_guard hold(camera.core().settingsLock());
        capture = std::thread([&] { static_cast<FrameFeeder&>(camera.device()).push(picture.data(), 64, 48, 64 * 4, 1000); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(camera.running()) << "the camera's lock is free while the frame waits";
        EXPECT_EQ(camera.core().acceptedFrames(), 0u);
    }
    capture.join();
    EXPECT_EQ(camera.core().acceptedFrames(), 1u) << "the frame went in once the core was free";
    camera.core().addConsumers(-1);
}

TEST_F(PlatformCameraTest, ARescanKeepsTheCamerasFoundAgainAndHandsBackTheOnesGone)
{
    // The host's devices as the test lists them, each rescan taking the next list.
    std::vector<std::vector<const char*>> lists {{"Back", "Front"}, {"Front", "USB"}, {"Front", "USB"}};
    size_t scans = 0;
    host::CaptureModel model([&] {
        host::CaptureModel::Devices devices;
        for (const char* name : lists[std::min(scans++, lists.size() - 1)])
            devices.push_back(std::make_shared<FrameFeeder>(name, "back", std::vector<host::CaptureMode> {{640, 480, 30}}));
        return devices;
    });
    PlatformCameraManager manager(model);
    PlatformCamera* back = manager.cameras()[0];
    PlatformCamera* front = manager.cameras()[1];
    CameraCore* frontCore = &front->core();
    front->core().setMode(480, 360, 30, true);

    std::vector<std::unique_ptr<PlatformCamera>> gone = manager.rescan();
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].get(), back);
    ASSERT_EQ(manager.cameras().size(), 2u);
    EXPECT_EQ(manager.cameras()[0], front) << "found again by its name: the same camera, its settings kept";
    EXPECT_EQ(manager.findCamera("0"), frontCore) << "under its new place's id";
    EXPECT_EQ(frontCore->width(), 480);
    EXPECT_EQ(manager.cameras()[1]->name(), "USB");
    EXPECT_EQ(manager.findCamera("1"), &manager.cameras()[1]->core());

    manager.park(std::move(gone[0]));
    ASSERT_EQ(manager.cameras().size(), 3u);
    EXPECT_EQ(manager.cameras()[2], back) << "parked last";
    EXPECT_EQ(back->core().id(), "-1");
    gone = manager.rescan();
    ASSERT_EQ(gone.size(), 1u) << "a parked camera is offered again";
    EXPECT_EQ(gone[0].get(), back);
    EXPECT_EQ(manager.cameras().size(), 2u);
}

TEST_F(PlatformCameraTest, TheProfilesCamerasDeliverSyntheticFramesWhileConsumed)
{
    host::CaptureModel model(host::DeviceProfile::current());
    PlatformCameraManager manager(model);
    ASSERT_EQ(manager.cameras().size(), 2u);
    PlatformCamera& back = *manager.cameras()[0];
    EXPECT_EQ(back.name(), "Back Camera");
    EXPECT_EQ(manager.cameras()[1]->position(), "front");
    CameraCore& core = back.core();
    core.setMode(640, 480, 30, true);
    core.addConsumers(1);
    EXPECT_TRUE(back.device().running());
    for (int wait = 0; wait < 1000 && core.acceptedFrames() < 3; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    uint64_t taken = 0;
    CameraCore::Frame frame = core.takeFrame(taken);
    ASSERT_NE(frame.pixels, nullptr);
    ASSERT_EQ(frame.width, 640);
    std::vector<uint32_t> picture(640 * 480), drawn(640 * 480);
    legacy::copyFrameRect(frame.pixels, 640, 480, 0, 0, 640, 480, picture.data());
    bool found = false;
    for (uint64_t n = 0; n <= back.device().framesDelivered() && !found; ++n) {
        host::SyntheticCaptureDevice::drawFrame(drawn.data(), 640, 480, n);
        found = drawn == picture;
    }
    EXPECT_TRUE(found) << "the picture is one of the frames delivered, upright";
    core.releaseFrame(frame);
    core.addConsumers(-1);
    EXPECT_FALSE(core.capturing());
    EXPECT_FALSE(back.device().running());
}

} // namespace
} // namespace platform
