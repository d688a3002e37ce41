#include "platform/host/av/CaptureDevice.h"

#include <algorithm>
#include <chrono>

namespace platform::host {

CaptureDevice::CaptureDevice(std::string name, std::string position, std::vector<CaptureMode> modes)
    : name_(std::move(name)), position_(std::move(position)), modes_(std::move(modes))
{
    if (!modes_.empty())
        active_ = modes_.front();
}

CaptureDevice::~CaptureDevice()
{
    stop();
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

void CaptureDevice::start()
{
    std::lock_guard hold(lock_);
    if (running_)
        return;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void CaptureDevice::stop()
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

uint32_t CaptureDevice::gradientPixel(int32_t x, int32_t y, int32_t width, int32_t height, uint64_t n)
{
    const uint32_t blue = uint32_t(x * 255 / std::max(width - 1, 1));
    const uint32_t green = uint32_t(y * 255 / std::max(height - 1, 1));
    return 0xFF000000u | uint32_t(n & 0xFF) << 16 | green << 8 | blue;
}

void CaptureDevice::run()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    std::vector<uint32_t> frame;
    Clock::time_point due = begin;
    std::unique_lock hold(lock_);
    while (running_) {
        const CaptureMode mode = active_;
        CaptureDelegate* delegate = delegate_;
        const int32_t width = std::max(mode.width, 1), height = std::max(mode.height, 1);
        const uint64_t n = frames_;
        hold.unlock();
        frame.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = frame.data() + size_t(y) * size_t(width);
            const uint32_t fixed = gradientPixel(0, y, width, height, n) & 0xFFFFFF00u;
            for (int32_t x = 0; x < width; ++x)
                row[x] = fixed | uint32_t(x * 255 / std::max(width - 1, 1));
        }
        const auto timeMs = int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(due - begin).count());
        if (delegate)
            delegate->captureOutput(reinterpret_cast<const uint8_t*>(frame.data()), width, height, width * 4, timeMs);
        ++frames_;
        due += std::chrono::microseconds(int64_t(1e6 / std::max(mode.fps, 1.0)));
        hold.lock();
        wake_.wait_until(hold, due, [this] { return !running_; });
    }
}

} // namespace platform::host
