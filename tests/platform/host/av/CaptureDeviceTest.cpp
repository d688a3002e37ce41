#include "platform/host/av/CaptureDevice.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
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

} // namespace
} // namespace platform::host
