#include "platform/host/av/CaptureDevice.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::host {
namespace {

TEST(SyntheticCaptureDeviceTest, BarsMoveRightAFrameAtATimeUnderTheFrameCounter)
{
    constexpr uint32_t white = 0xFFFFFFFFu, yellow = 0xFFFFFF00u, cyan = 0xFF00FFFFu, black = 0xFF000000u;
    std::vector<uint32_t> frame(64 * 48);
    const struct {
        uint64_t n;
        int32_t x, y;
        uint32_t pixel;
    } cases[] = {
        {0, 7, 20, white},  {0, 8, 20, yellow}, {3, 10, 20, white}, {3, 11, 20, yellow}, {3, 25, 1, cyan},
        // "000003": the box, the first 0's corner and hollow middle, the 3's top row and right edge.
        {3, 0, 0, black},   {3, 1, 1, white},   {3, 2, 2, black},   {3, 21, 1, white},   {3, 21, 2, black},
        {3, 23, 2, white},  {1000003, 23, 2, white},
    };
    for (const auto& c : cases) {
        SyntheticCaptureDevice::drawFrame(frame.data(), 64, 48, c.n);
        EXPECT_EQ(frame[size_t(c.y * 64 + c.x)], c.pixel) << "frame " << c.n << " at " << c.x << ", " << c.y;
    }
}

// Keeps the name of the thread that delivers the first frame.
class ThreadNameOfFrames final : public CaptureDelegate {
public:
    void captureOutput(const uint8_t*, int32_t, int32_t, int32_t, int32_t) override
    {
        if (!heard) {
            char buffer[16] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name = buffer;
            heard = true;
        }
    }
    std::string name;
    std::atomic<bool> heard {false};
};

TEST(SyntheticCaptureDeviceTest, FramesArriveOnTheCameraFramesQueue)
{
    SyntheticCaptureDevice device("Back Camera", "back", {{64, 48, 30}});
    ThreadNameOfFrames delegate;
    device.setDelegate(&delegate);
    ASSERT_TRUE(device.start());
    for (int wait = 0; wait < 400 && !delegate.heard; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    device.stop();
    ASSERT_TRUE(delegate.heard);
    EXPECT_EQ(delegate.name, "CameraFramesQue") << "the queue's name as far as Linux keeps it";
}

// Keeps the first frame of a run and its time.
class FirstFrame final : public CaptureDelegate {
public:
    void captureOutput(const uint8_t* bgra, int32_t width, int32_t height, int32_t bytesPerRow, int32_t timeMs) override
    {
        std::lock_guard hold(lock);
        if (pixels.empty()) {
            const auto* first = reinterpret_cast<const uint32_t*>(bgra);
            pixels.assign(first, first + size_t(bytesPerRow / 4) * size_t(height));
            this->timeMs = timeMs;
            (void)width;
        }
    }
    std::mutex lock;
    std::vector<uint32_t> pixels;
    int32_t timeMs = -1;
};

// The device lives for the process and serves one user after another: each run starts from
// frame 0 at time 0, whatever the runs before it delivered.
TEST(SyntheticCaptureDeviceTest, EachStartShowsFrameZeroFirst)
{
    SyntheticCaptureDevice device("Back Camera", "back", {{64, 48, 60}});
    std::vector<uint32_t> zero(64 * 48);
    SyntheticCaptureDevice::drawFrame(zero.data(), 64, 48, 0);
    for (int run = 0; run < 2; ++run) {
        FirstFrame delegate;
        device.setDelegate(&delegate);
        const uint64_t before = device.framesDelivered();
        ASSERT_TRUE(device.start());
        for (int wait = 0; wait < 1000 && device.framesDelivered() < before + 3; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        device.stop();
        device.setDelegate(nullptr);
        ASSERT_GE(device.framesDelivered(), before + 3) << "run " << run;
        std::lock_guard hold(delegate.lock);
        EXPECT_TRUE(delegate.pixels == zero) << "run " << run << " began with another frame";
        EXPECT_EQ(delegate.timeMs, 0) << "run " << run;
    }
}

} // namespace
} // namespace platform::host
