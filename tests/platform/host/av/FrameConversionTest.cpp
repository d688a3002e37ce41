#include "platform/host/av/FrameConversion.h"
#include "platform/host/av/V4L2CaptureDevice.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace platform::host {
namespace {

constexpr int32_t kWidth = 64, kHeight = 48;

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ffmpeg's test pattern in the driver formats, and the oracles' BGRA of each.
class FrameConversionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

    void run(const std::string& command)
    {
        ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    }
    std::string path(const char* name) const { return dir_.file(name); }
    void makePattern(const char* output, const std::string& options)
    {
        run("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight)
            + ":rate=1 -frames:v 1 " + options + " " + path(output));
    }

    const tests::TemporaryFolder dir_ {"camera-frames"};
};

TEST_F(FrameConversionTest, YuyvFramesMatchFfmpegsBgraWithinTwo)
{
    makePattern("frame.yuyv", "-pix_fmt yuyv422 -f rawvideo");
    run("ffmpeg -nostdin -y -loglevel error -f rawvideo -pix_fmt yuyv422 -s 64x48 -i " + path("frame.yuyv")
        + " -pix_fmt bgra -f rawvideo " + path("frame.bgra"));
    const std::vector<uint8_t> yuyv = readFile(path("frame.yuyv")), expected = readFile(path("frame.bgra"));
    ASSERT_EQ(yuyv.size(), size_t(kWidth * kHeight * 2));
    ASSERT_EQ(expected.size(), size_t(kWidth * kHeight * 4));
    std::vector<uint8_t> bgra;
    ASSERT_TRUE(V4L2CaptureDevice::convertFrame({kWidth, kHeight, 30, V4L2_PIX_FMT_YUYV}, kWidth * 2, yuyv.data(), yuyv.size(), bgra));
    int worst = 0;
    for (size_t i = 0; i < bgra.size(); ++i)
        worst = std::max(worst, std::abs(int(bgra[i]) - int(expected[i])));
    EXPECT_LE(worst, 2);

    // Lines padded by the driver are read by their length.
    std::vector<uint8_t> padded(size_t(kWidth * 2 + 16) * kHeight, 0x55);
    for (int32_t y = 0; y < kHeight; ++y)
        std::copy_n(yuyv.data() + y * kWidth * 2, kWidth * 2, padded.data() + y * (kWidth * 2 + 16));
    std::vector<uint8_t> again;
    ASSERT_TRUE(V4L2CaptureDevice::convertFrame({kWidth, kHeight, 30, V4L2_PIX_FMT_YUYV}, kWidth * 2 + 16, padded.data(), padded.size(), again));
    EXPECT_EQ(again, bgra);
}

TEST_F(FrameConversionTest, MjpegFramesMatchDjpeg)
{
    makePattern("frame.jpg", "-c:v mjpeg -pix_fmt yuvj422p -q:v 3");
    run("djpeg -pnm -outfile " + path("frame.ppm") + " " + path("frame.jpg"));
    const std::vector<uint8_t> jpeg = readFile(path("frame.jpg")), ppm = readFile(path("frame.ppm"));
    const std::string header = "P6\n64 48\n255\n";
    ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + long(header.size())), header);
    std::vector<uint8_t> bgra;
    ASSERT_TRUE(V4L2CaptureDevice::convertFrame({kWidth, kHeight, 30, V4L2_PIX_FMT_MJPEG}, 0, jpeg.data(), jpeg.size(), bgra));
    for (size_t i = 0; i < size_t(kWidth * kHeight); ++i) {
        const uint8_t* rgb = ppm.data() + header.size() + 3 * i;
        ASSERT_EQ(std::vector<uint8_t>(bgra.begin() + long(4 * i), bgra.begin() + long(4 * i + 4)),
                  (std::vector<uint8_t> {rgb[2], rgb[1], rgb[0], 0xFF}))
            << "pixel " << i;
    }
}

TEST_F(FrameConversionTest, ShortOrDamagedFramesAreDropped)
{
    std::vector<uint8_t> yuyv(size_t(kWidth * kHeight * 2), 0x80), bgra;
    const CaptureMode mode {kWidth, kHeight, 30, V4L2_PIX_FMT_YUYV};
    EXPECT_FALSE(V4L2CaptureDevice::convertFrame(mode, kWidth * 2, yuyv.data(), yuyv.size() - 1, bgra)) << "bytesused short by one";
    EXPECT_FALSE(V4L2CaptureDevice::convertFrame(mode, kWidth * 2 - 2, yuyv.data(), yuyv.size(), bgra)) << "lines shorter than a row";
    EXPECT_FALSE(V4L2CaptureDevice::convertFrame({kWidth, kHeight, 30, V4L2_PIX_FMT_RGB24}, kWidth * 3, yuyv.data(), yuyv.size(), bgra));

    makePattern("frame.jpg", "-c:v mjpeg -pix_fmt yuvj422p");
    std::vector<uint8_t> jpeg = readFile(path("frame.jpg"));
    const CaptureMode mjpeg {kWidth, kHeight, 30, V4L2_PIX_FMT_MJPEG};
    EXPECT_FALSE(V4L2CaptureDevice::convertFrame(mjpeg, 0, jpeg.data(), 200, bgra)) << "cut short";
    EXPECT_FALSE(V4L2CaptureDevice::convertFrame({32, 24, 30, V4L2_PIX_FMT_MJPEG}, 0, jpeg.data(), jpeg.size(), bgra)) << "another size";
    std::fill(jpeg.begin(), jpeg.begin() + 4, 0);
    EXPECT_FALSE(V4L2CaptureDevice::convertFrame(mjpeg, 0, jpeg.data(), jpeg.size(), bgra)) << "no JPEG";
}

TEST(V4L2CaptureDeviceTest, ARangeOfSizesListsItsEndsAndThePresetsOnItsSteps)
{
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(V4L2CaptureDevice::rangeSizes(160, 1920, 16, 120, 1080, 8), (Sizes {{160, 120}, {640, 480}, {1280, 720}, {1920, 1080}}));
    EXPECT_EQ(V4L2CaptureDevice::rangeSizes(100, 1000, 7, 100, 1000, 1), (Sizes {{100, 100}, {1000, 1000}})) << "640 is off the steps";
    EXPECT_EQ(V4L2CaptureDevice::rangeSizes(640, 640, 0, 480, 480, 0), (Sizes {{640, 480}})) << "a range of one size";
}

class FrameCounter final : public CaptureDelegate {
public:
    void captureOutput(const uint8_t* bgra, int32_t width, int32_t, int32_t bytesPerRow, int32_t) override
    {
        if (bgra && bytesPerRow >= width * 4)
            ++frames;
    }
    std::atomic<int> frames {0};
};

TEST(V4L2CaptureDeviceTest, ARealCameraDeliversFrames)
{
    std::unique_ptr<V4L2CaptureDevice> device = V4L2CaptureDevice::open("/dev/video0");
    if (!device)
        GTEST_SKIP() << "no capturing /dev/video0";
    ASSERT_FALSE(device->modes().empty());
    FrameCounter counter;
    device->setActiveMode(device->nearestMode(640, 480));
    device->setDelegate(&counter);
    ASSERT_TRUE(device->start());
    for (int wait = 0; wait < 300 && counter.frames < 3; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    device->stop();
    EXPECT_GE(counter.frames, 3);
}

} // namespace
} // namespace platform::host
