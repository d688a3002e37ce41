#include "platform/host/av/CaptureDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace platform::host {

CaptureDevice::CaptureDevice(std::string name, std::string position, std::vector<CaptureMode> modes)
    : name_(std::move(name)), position_(std::move(position)), modes_(std::move(modes))
{
    if (!modes_.empty())
        active_ = modes_.front();
}

bool CaptureDevice::supportsSize(int32_t width, int32_t height) const
{
    return std::any_of(modes_.begin(), modes_.end(), [&](const CaptureMode& mode) { return mode.width == width && mode.height == height; });
}

CaptureMode CaptureDevice::nearestMode(int32_t width, int32_t height) const
{
    CaptureMode best;
    int64_t bestDistance = -1;
    for (const CaptureMode& mode : modes_) {
        const int64_t distance = std::llabs(int64_t(mode.width) - width) + std::llabs(int64_t(mode.height) - height);
        if (bestDistance < 0 || distance < bestDistance) {
            best = mode;
            bestDistance = distance;
        }
    }
    return best;
}

void CaptureDevice::setActiveMode(const CaptureMode& mode)
{
    std::lock_guard hold(lock_);
    active_ = mode;
}

CaptureMode CaptureDevice::activeMode() const
{
    std::lock_guard hold(lock_);
    return active_;
}

void CaptureDevice::setDelegate(CaptureDelegate* delegate)
{
    std::lock_guard hold(lock_);
    delegate_ = delegate;
}

void CaptureDevice::deliver(const uint8_t* bgra, int32_t width, int32_t height, int32_t bytesPerRow, int32_t timeMs)
{
    CaptureDelegate* delegate;
    {
        std::lock_guard hold(lock_);
        delegate = delegate_;
    }
    if (delegate)
        delegate->captureOutput(bgra, width, height, bytesPerRow, timeMs);
    ++frames_;
}

GradientCaptureDevice::~GradientCaptureDevice()
{
    stop();
}

bool GradientCaptureDevice::start()
{
    std::lock_guard hold(lock_);
    if (running_)
        return true;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void GradientCaptureDevice::stop()
{
    {
        std::lock_guard hold(lock_);
        if (!running_)
            return;
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

uint32_t GradientCaptureDevice::gradientPixel(int32_t x, int32_t y, int32_t width, int32_t height, uint64_t n)
{
    const uint32_t blue = uint32_t(x * 255 / std::max(width - 1, 1));
    const uint32_t green = uint32_t(y * 255 / std::max(height - 1, 1));
    return 0xFF000000u | uint32_t(n & 0xFF) << 16 | green << 8 | blue;
}

void GradientCaptureDevice::run()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    std::vector<uint32_t> frame;
    Clock::time_point due = begin;
    const CaptureMode mode = activeMode();
    const int32_t width = std::max(mode.width, 1), height = std::max(mode.height, 1);
    frame.resize(size_t(width) * size_t(height));
    while (running_) {
        const uint64_t n = framesDelivered();
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = frame.data() + size_t(y) * size_t(width);
            const uint32_t fixed = gradientPixel(0, y, width, height, n) & 0xFFFFFF00u;
            for (int32_t x = 0; x < width; ++x)
                row[x] = fixed | uint32_t(x * 255 / std::max(width - 1, 1));
        }
        const auto timeMs = int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(due - begin).count());
        deliver(reinterpret_cast<const uint8_t*>(frame.data()), width, height, width * 4, timeMs);
        due += std::chrono::microseconds(int64_t(1e6 / std::max(mode.fps, 1.0)));
        std::unique_lock hold(lock_);
        wake_.wait_until(hold, due, [this] { return !running_; });
    }
}

} // namespace platform::host
