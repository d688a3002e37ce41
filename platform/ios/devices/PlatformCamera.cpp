#include "platform/ios/devices/PlatformCamera.h"

#include "platform/host/uikit/Application.h"
#include "platform/ios/devices/PlatformCameraManager.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

struct Preset {
    int32_t width;
    int32_t height;
    // Medium and Low fit any camera; the sized presets need a format of their size.
    bool sized;
};

// Prepended in this order, so the list reads from the smallest.
constexpr Preset kPresets[] = {{1280, 720, true}, {640, 480, true}, {480, 360, false}, {194, 144, false}};

} // namespace

PlatformCamera::PlatformCamera(PlatformCameraManager& manager, std::shared_ptr<host::CaptureDevice> device, const std::string& id)
    : manager_(manager), device_(std::move(device)), core_(std::make_unique<legacy::CameraCore>(id, this))
{
    core_->initDefaults();
}

PlatformCamera::~PlatformCamera()
{
    // The core stops its capture, and with it this camera, before either goes.
    core_.reset();
}

std::string PlatformCamera::name() const
{
    return device_->name().empty() ? "Default Camera" : device_->name();
}

std::string PlatformCamera::position() const
{
    return device_->position() == "front" || device_->position() == "back" ? device_->position() : "unknown";
}

void PlatformCamera::setCaptureModes(std::vector<legacy::CameraCore::NativeMode>& modes, double fps)
{
    if (!modes.empty()) {
        for (legacy::CameraCore::NativeMode& mode : modes)
            mode.fps = fps;
        return;
    }
    const double rate = fps > 1000 ? 1000 : fps < 0 ? 15 : fps;
    for (const Preset& preset : kPresets) {
        if (!preset.sized || device_->supportsSize(preset.width, preset.height))
            modes.insert(modes.begin(), {preset.width, preset.height, rate, false});
    }
}

bool PlatformCamera::running() const
{
    std::lock_guard hold(lock_);
    return running_;
}

bool PlatformCamera::preempted() const
{
    std::lock_guard hold(lock_);
    return preempted_;
}

bool PlatformCamera::flipsRows() const
{
    std::lock_guard hold(lock_);
    return flip_;
}

bool PlatformCamera::mirrorsRows() const
{
    std::lock_guard hold(lock_);
    return mirror_;
}

void PlatformCamera::setOrientationMode(int32_t mode)
{
    std::lock_guard hold(lock_);
    orientationMode_ = mode;
    orientationFixed_ = false;
}

bool PlatformCamera::start()
{
    // The core calls under its lock, so its chosen mode holds still here.
    if (const legacy::CameraCore::NativeMode* chosen = core_->chosenMode()) {
        std::lock_guard hold(lock_);
        preset_ = device_->nearestMode(chosen->width, chosen->height);
        if (chosen->fps > 0)
            preset_.fps = chosen->fps;
    }
    return manager_.start(*this);
}

bool PlatformCamera::startSession()
{
    {
        std::lock_guard hold(lock_);
        if (running_ || preempted_)
            return running_;
        updateOrientation();
    }
    manager_.preemptOthers(*this);
    {
        std::lock_guard hold(lock_);
        device_->setActiveMode(preset_);
        running_ = true;
    }
    device_->setDelegate(this);
    if (device_->start())
        return true;
    stop();
    return false;
}

void PlatformCamera::stop()
{
    manager_.stop(*this);
}

void PlatformCamera::closeCapture()
{
    running_ = false;
    flip_ = mirror_ = orientationFixed_ = false;
    orientation_ = 0;
    kept_ = Picture();
}

void PlatformCamera::captureOutput(const uint8_t* bgra, int32_t width, int32_t height, int32_t bytesPerRow, int32_t timeMs)
{
    if (width <= 0 || height <= 0 || bytesPerRow < width * 4)
        return;
    incoming_.bytes.assign(bgra, bgra + size_t(bytesPerRow) * size_t(height));
    incoming_.width = width;
    incoming_.height = height;
    incoming_.bytesPerRow = bytesPerRow;
    {
        std::lock_guard hold(lock_);
        if (!running_)
            return;
        std::swap(kept_, incoming_);
    }
    // The core enters the heap on its own; nothing it waits for may wait for this camera's lock.
    core_->framePump(true, timeMs);
}

void PlatformCamera::updateOrientation()
{
    if (orientationFixed_)
        return;
    int32_t orientation = 0;
    if (orientationMode_ == 1) {
        orientation = ui::Application::shared().statusBarOrientation();
        if (orientation == orientation_ || orientation < 1 || orientation > 4)
            return;
    } else {
        orientationFixed_ = true;
    }
    mirror_ = false;
    flip_ = position() == "back";
    if (!orientationFixed_) {
        orientation_ = orientation;
        if (orientation == 2 || orientation == 4) {
            flip_ = !flip_;
            mirror_ = !mirror_;
        }
    }
}

void PlatformCamera::copyFrame(uint32_t* destination, int32_t width, int32_t height)
{
    std::lock_guard hold(lock_);
    if (kept_.bytes.empty() || width <= 0 || height <= 0)
        return;
    updateOrientation();
    const int32_t w = kept_.width, h = kept_.height, rowBytes = kept_.bytesPerRow;
    // Never more of a row than the source has or the destination holds.
    const int32_t pixels = std::min({width, w, rowBytes / 4});
    const int32_t rows = std::min(height, h);
    const int32_t sourceLeft = w > width ? ((w - width) * 2) & ~3 : 0;
    const int32_t destinationLeft = w < width ? ((width - w) * 2) & ~3 : 0;
    const int32_t sourceTop = h > height ? (h - height) / 2 : 0;
    const int32_t destinationTop = h < height ? (height - h) / 2 : 0;
    const uint8_t* source = kept_.bytes.data() + size_t(sourceTop) * size_t(rowBytes) + size_t(sourceLeft);
    auto* out = reinterpret_cast<uint8_t*>(destination) + (size_t(destinationTop) * size_t(width)) * 4 + size_t(destinationLeft);
    const size_t rowLength = size_t(pixels) * 4, outStride = size_t(width) * 4;
    if (!flip_ && !mirror_ && rowLength == size_t(rowBytes) && rowLength == outStride) {
        std::memcpy(out, source, rowLength * size_t(rows));
        return;
    }
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = source + size_t(flip_ ? rows - 1 - y : y) * size_t(rowBytes);
        uint8_t* row = out + size_t(y) * outStride;
        if (mirror_)
            legacy::mirrorPixelRow(row, in, rowLength);
        else
            std::memcpy(row, in, rowLength);
    }
}

} // namespace platform
