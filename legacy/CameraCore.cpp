#include "legacy/CameraCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace legacy {

void CameraFrameStatistics::clear()
{
    entries_.clear();
    started_ = false;
}

void CameraFrameStatistics::add(int32_t timeMs, int32_t value, double frameRate)
{
    if (!started_) {
        started_ = true;
        lastTimeMs_ = timeMs;
        return;
    }
    entries_.insert(entries_.begin(), Entry {timeMs - lastTimeMs_, value});
    lastTimeMs_ = timeMs;
    size_t keep = 1;
    bool valued = entries_.front().value != 0;
    while (keep < entries_.size() && (double(keep) < frameRate || !valued)) {
        valued = valued || entries_[keep].value != 0;
        ++keep;
    }
    entries_.resize(keep);
}

double CameraFrameStatistics::averageWith(int32_t intervalMs) const
{
    double sum = intervalMs;
    for (const Entry& entry : entries_)
        sum += entry.intervalMs;
    return sum / double(entries_.size() + 1);
}

void CameraFrameStatistics::rates(double& measured, double& valueRate) const
{
    int64_t span = 0, values = 0, valued = 0;
    for (const Entry& entry : entries_) {
        span += entry.intervalMs;
        values += entry.value;
        valued += entry.value != 0;
    }
    measured = span > 0 ? double(valued) * 1000 / double(span) : 0;
    valueRate = span > 0 ? double(values) * 1000 / double(span) : 0;
}

CameraCore::CameraCore(std::string id, CameraDevice* device) : id_(std::move(id)), device_(device) {}

CameraCore::~CameraCore()
{
    std::lock_guard hold(lock_);
    stopCapture();
}

std::string CameraCore::id() const
{
    std::lock_guard hold(idLock_);
    return id_;
}

void CameraCore::setId(std::string id)
{
    std::lock_guard hold(idLock_);
    id_ = std::move(id);
}

void CameraCore::initDefaults()
{
    std::lock_guard hold(lock_);
    setMode(160, 120, 15, true);
    setQuality(16384, 0);
    setMotionLevel(50, -1);
    setKeyFrameInterval(15);
    setLoopback(false);
}

double CameraCore::frameRateScore(double modeFps, double requestedFps)
{
    const double p = modeFps * 100 / (requestedFps < 2 ? 1 : requestedFps);
    return p < 100 ? 100 - p : 0;
}

void CameraCore::cropToAspect(int32_t& width, int32_t& height, int32_t requestedWidth, int32_t requestedHeight)
{
    const double aspect = double(requestedWidth) / double(std::max(requestedHeight, 1));
    if (double(width) / double(std::max(height, 1)) > aspect)
        width = int32_t(aspect * height + 0.5);
    else
        height = int32_t(width / aspect + 0.5);
}

double CameraCore::areaScore(int32_t modeWidth, int32_t modeHeight, int32_t requestedWidth, int32_t requestedHeight)
{
    cropToAspect(modeWidth, modeHeight, requestedWidth, requestedHeight);
    const double requestedArea = std::max(double(requestedWidth) * requestedHeight, 1.0);
    const double p = double(modeWidth) * modeHeight * 100 / requestedArea;
    if (p >= 100 && p <= 133)
        return p - 100;
    if (p >= 75 && p < 100)
        return p - 41;
    if (p > 133)
        return p - 75;
    return p > 74 ? p - 75 : 133 - p;
}

void CameraCore::setMode(int32_t width, int32_t height, double fps, bool favourArea)
{
    std::lock_guard hold(lock_);
    stopCapture();
    ++settingsChanges_;

    double w = width <= 0 ? 1 : width, h = height <= 0 ? 1 : height;
    if (w > kLargestSide) {
        h = h * kLargestSide / w;
        w = kLargestSide;
    }
    if (h > kLargestSide) {
        w = w * kLargestSide / h;
        h = kLargestSide;
    }
    const int32_t requestedWidth = int32_t(w), requestedHeight = int32_t(h);
    const double rate = std::isnan(fps) ? 0 : std::clamp(fps, 0.0, 60.0);
    if (device_)
        device_->setCaptureModes(modes_, std::min(std::floor(rate + 0.5), 60.0));

    width_ = requestedWidth;
    height_ = requestedHeight;
    double modeRate = rate;
    chosen_.reset();
    if (!modes_.empty()) {
        for (NativeMode& mode : modes_)
            mode.excluded = false;
        auto score = [&](const NativeMode& mode, bool byRate) {
            return byRate ? frameRateScore(mode.fps, rate) : areaScore(mode.width, mode.height, requestedWidth, requestedHeight);
        };
        const NativeMode* pick = nullptr;
        for (int pass = 0; pass < 4; ++pass) {
            const bool byRate = (pass % 2 == 1) == favourArea;
            pick = nullptr;
            double best = 0;
            for (const NativeMode& mode : modes_) {
                if (mode.excluded)
                    continue;
                const double s = score(mode, byRate);
                if (!pick || s < best || (s == best && mode.width * mode.height < pick->width * pick->height)) {
                    pick = &mode;
                    best = s;
                }
            }
            if (pass == 3 || !pick)
                break;
            const double threshold = pass < 2 ? std::max(best, byRate ? 20.0 : 58.0) : best;
            for (NativeMode& mode : modes_) {
                if (!mode.excluded && score(mode, byRate) > threshold + 0.001)
                    mode.excluded = true;
            }
        }
        chosen_ = std::make_unique<NativeMode>(pick ? *pick : modes_.front());
        int32_t cropWidth = chosen_->width, cropHeight = chosen_->height;
        cropToAspect(cropWidth, cropHeight, requestedWidth, requestedHeight);
        if (requestedWidth >= cropWidth) {
            width_ = cropWidth;
            height_ = cropHeight;
        }
        modeRate = std::min(rate, chosen_->fps);
    }
    favourArea_ = favourArea;
    requestedFps_ = modeRate;
    currentFps_ = modeRate;
    statistics_.clear();
    accepted_ = false;
}

void CameraCore::setQuality(int32_t bandwidth, int32_t quality)
{
    std::lock_guard hold(lock_);
    quality = std::clamp(quality, 0, 100);
    if (quality == 0 && bandwidth <= 0)
        return;
    bandwidth_ = std::max(bandwidth, 0);
    quality_ = quality;
}

void CameraCore::setMotionLevel(int32_t level, int32_t timeout)
{
    std::lock_guard hold(lock_);
    motionLevel_ = std::clamp(level, 0, 100);
    motionTimeout_ = timeout == -1 ? 2000 : timeout < -1 ? 0 : timeout;
}

void CameraCore::setKeyFrameInterval(int32_t interval)
{
    std::lock_guard hold(lock_);
    keyFrameInterval_ = std::clamp(interval, 1, 300);
}

void CameraCore::setLoopback(bool on)
{
    std::lock_guard hold(lock_);
    loopback_ = on;
}

void CameraCore::addConsumers(int32_t delta)
{
    std::lock_guard hold(lock_);
    consumers_ += delta;
    if (modes_.empty())
        return;
    if (consumers_ >= 1 && !capturing_)
        startCapture();
    else if (consumers_ < 1 && capturing_)
        stopCapture();
}

void CameraCore::startCapture()
{
    if (!device_ || width_ <= 0 || height_ <= 0)
        return;
    statistics_.clear();
    accepted_ = false;
    const size_t pixels = size_t(width_) * size_t(height_);
    for (std::shared_ptr<uint32_t[]>& buffer : buffers_)
        buffer.reset(new (std::nothrow) uint32_t[pixels]());
    if (!buffers_[0] || !buffers_[1]) {
        buffers_[0].reset();
        buffers_[1].reset();
    }
    bufferUse_[0] = bufferUse_[1] = 0;
    capturing_ = true;
    device_->start();
}

void CameraCore::stopCapture()
{
    if (!capturing_)
        return;
    // The capture thread backs off from the lock once capture is off, so the device can stop.
    capturing_ = false;
    if (device_)
        device_->stop();
    buffers_[0].reset();
    buffers_[1].reset();
    bufferUse_[0] = bufferUse_[1] = 0;
}

void CameraCore::framePump(bool adaptive, int32_t timeMs)
{
    std::unique_lock hold(lock_, std::try_to_lock);
    while (!hold.owns_lock()) {
        if (!capturing_)
            return;
        std::this_thread::yield();
        hold.try_lock();
    }
    if (!capturing_)
        return;
    const int back = 1 - front_;
    if (!device_ || !buffers_[back] || bufferUse_[back] != 0)
        return;
    bufferUse_[back] = -1;
    if (currentFps_ > 0) {
        const double interval = 1000 / currentFps_;
        const int32_t since = timeMs - lastAcceptedMs_;
        if (!accepted_ || since >= interval || statistics_.averageWith(since) >= interval) {
            device_->copyFrame(buffers_[back].get(), width_, height_);
            accepted_ = true;
            lastAcceptedMs_ = timeMs;
            ++acceptedFrames_;
            statistics_.add(timeMs, 1, currentFps_);
        }
        if (adaptive) {
            const double load = device_->processorLoad();
            if (load > 80 && currentFps_ > 5)
                currentFps_ -= 0.5;
            else if (load < 70 && currentFps_ < requestedFps_)
                currentFps_ += 0.5;
        } else {
            currentFps_ = requestedFps_;
        }
    }
    bufferUse_[back] = 0;
}

CameraCore::Frame CameraCore::takeFrame(uint64_t& lastTaken)
{
    std::lock_guard hold(lock_);
    Frame frame;
    if (!accepted_ || acceptedFrames_ <= lastTaken || !buffers_[0] || bufferUse_[1 - front_] != 0)
        return frame;
    front_ = 1 - front_;
    lastTaken = acceptedFrames_;
    ++bufferUse_[front_];
    frame.storage = buffers_[front_];
    frame.pixels = frame.storage.get();
    frame.width = width_;
    frame.height = height_;
    frame.index = front_;
    return frame;
}

void CameraCore::releaseFrame(const Frame& frame)
{
    std::lock_guard hold(lock_);
    if (frame.index >= 0 && buffers_[frame.index] == frame.storage && bufferUse_[frame.index] > 0)
        --bufferUse_[frame.index];
}

void mirrorPixelRow(void* destination, const void* source, size_t lengthBytes)
{
    const size_t count = lengthBytes / 4;
    if ((reinterpret_cast<uintptr_t>(destination) | reinterpret_cast<uintptr_t>(source)) % alignof(uint32_t) == 0) {
        auto* out = static_cast<uint32_t*>(destination);
        const auto* in = static_cast<const uint32_t*>(source);
        for (size_t i = 0; i < count; ++i)
            out[i] = in[count - 1 - i];
        return;
    }
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(out + 4 * i, in + 4 * (count - 1 - i), 4);
}

void copyFrameRect(const uint32_t* buffer, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint32_t* destination)
{
    for (int32_t y = top; y < bottom; ++y) {
        const uint32_t* row = buffer + size_t(height - 1 - y) * size_t(width);
        for (int32_t x = left; x < right; ++x)
            *destination++ = row[x] | 0xFF000000u;
    }
}

} // namespace legacy
