#include "platform/host/av/CaptureDevice.h"

#include "platform/host/darwin/Threads.h"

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

void CaptureDevice::nameCaptureThread()
{
    darwin::pthreadSetName("CameraFramesQueue");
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

namespace {

// The bars' colours as 32-bit BGRA words: white, yellow, cyan, green, magenta, red, blue, black.
constexpr uint32_t kBars[8] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF00FF00u, 0xFFFF00FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFF000000u};

// Digits of 3 x 5 cells, the top row in the highest bits.
constexpr uint16_t kDigits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};
constexpr int kCounterDigits = 6;

} // namespace

SyntheticCaptureDevice::~SyntheticCaptureDevice()
{
    stop();
}

bool SyntheticCaptureDevice::start()
{
    std::lock_guard hold(lock_);
    if (running_)
        return true;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void SyntheticCaptureDevice::stop()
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

void SyntheticCaptureDevice::drawFrame(uint32_t* pixels, int32_t width, int32_t height, uint64_t n)
{
    if (width <= 0 || height <= 0)
        return;
    const uint64_t shift = n * uint64_t(std::max(width / 64, 1)) % uint64_t(width);
    for (int32_t x = 0; x < width; ++x)
        pixels[x] = kBars[(uint64_t(x) + uint64_t(width) - shift) % uint64_t(width) * 8 / uint64_t(width)];
    for (int32_t y = 1; y < height; ++y)
        std::copy_n(pixels, width, pixels + size_t(y) * size_t(width));

    // The counter: a cell is scale x scale pixels, a digit 3 cells and a gap wide, with a margin
    // of one cell round the row.
    const int32_t scale = std::max(height / 48, 1);
    const int32_t boxWidth = std::min((kCounterDigits * 4 + 1) * scale, width), boxHeight = std::min(7 * scale, height);
    for (int32_t y = 0; y < boxHeight; ++y)
        std::fill_n(pixels + size_t(y) * size_t(width), boxWidth, 0xFF000000u);
    uint64_t value = n % 1000000;
    for (int digit = kCounterDigits - 1; digit >= 0; --digit, value /= 10) {
        const uint16_t cells = kDigits[value % 10];
        for (int cell = 0; cell < 15; ++cell) {
            if (!(cells >> (14 - cell) & 1))
                continue;
            const int32_t left = (1 + digit * 4 + cell % 3) * scale, top = (1 + cell / 3) * scale;
            for (int32_t y = top; y < std::min(top + scale, boxHeight); ++y)
                std::fill_n(pixels + size_t(y) * size_t(width) + left, std::max(std::min(scale, boxWidth - left), 0), 0xFFFFFFFFu);
        }
    }
}

void SyntheticCaptureDevice::run()
{
    nameCaptureThread();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    Clock::time_point due = begin;
    const CaptureMode mode = activeMode();
    const int32_t width = std::max(mode.width, 1), height = std::max(mode.height, 1);
    std::vector<uint32_t> frame(size_t(width) * size_t(height));
    // Numbered from 0 at each start, like the time stamps: the device outlives its users, and what
    // one user saw must not decide which picture the next one sees first.
    for (uint64_t n = 0; running_; ++n) {
        drawFrame(frame.data(), width, height, n);
        const auto timeMs = int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(due - begin).count());
        deliver(reinterpret_cast<const uint8_t*>(frame.data()), width, height, width * 4, timeMs);
        due += std::chrono::microseconds(int64_t(1e6 / std::max(mode.fps, 1.0)));
        std::unique_lock hold(lock_);
        wake_.wait_until(hold, due, [this] { return !running_; });
    }
}

} // namespace platform::host
