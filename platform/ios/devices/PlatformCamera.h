#pragma once

#include "legacy/CameraCore.h"
#include "platform/host/av/CaptureDevice.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class PlatformCameraManager;

// One video capture device as the camera core sees it: the capture session over the host device,
// the latest frame it delivered, and how that frame is turned to follow the interface orientation.
// At most one camera of the manager captures at a time.
class PlatformCamera final : public legacy::CameraDevice, private host::CaptureDelegate {
public:
    // The core is named by the id and set to its defaults, which reach setCaptureModes.
    PlatformCamera(PlatformCameraManager& manager, std::shared_ptr<host::CaptureDevice> device, const std::string& id);
    ~PlatformCamera() override;

    legacy::CameraCore& core() { return *core_; }
    host::CaptureDevice& device() { return *device_; }

    // "Default Camera" for a device without a name.
    std::string name() const override;
    std::string position() const override;
    // Without modes, one per session preset the device supports (Low, Medium, 640 x 480,
    // 1280 x 720 from the head); with modes, each takes the rate.
    void setCaptureModes(std::vector<legacy::CameraCore::NativeMode>& modes, double fps) override;
    bool start() override;
    void stop() override;
    void copyFrame(uint32_t* destination, int32_t width, int32_t height) override;
    double processorLoad() const override { return device_->processorLoad(); }

    bool running() const;
    bool preempted() const;
    bool flipsRows() const;
    bool mirrorsRows() const;
    // 1 follows the interface orientation; any other value keeps the frame as the sensor gives it.
    void setOrientationMode(int32_t mode);

private:
    friend class PlatformCameraManager;

    struct Picture {
        std::vector<uint8_t> bytes;
        int32_t width = 0;
        int32_t height = 0;
        int32_t bytesPerRow = 0;
    };

    // The capture thread's frame: kept for copyFrame, then the core is told.
    void captureOutput(const uint8_t* bgra, int32_t width, int32_t height, int32_t bytesPerRow, int32_t timeMs) override;
    void updateOrientation();
    // Ends the capture session; the device is stopped by the caller once the lock is released, as
    // the capture thread may be waiting for it.
    void closeCapture();
    // Under the manager's lock: starts unless running or preempted.
    bool startSession();

    PlatformCameraManager& manager_;
    std::shared_ptr<host::CaptureDevice> device_;
    mutable std::mutex lock_;
    bool running_ = false;
    bool preempted_ = false;
    bool flip_ = false;
    bool mirror_ = false;
    bool orientationFixed_ = false;
    int32_t orientationMode_ = 1;
    int32_t orientation_ = 0;
    // The device format of the core's chosen mode, kept for a resumed start.
    host::CaptureMode preset_;
    Picture kept_;
    // Filled on the capture thread only, then swapped with the kept picture.
    Picture incoming_;
    std::unique_ptr<legacy::CameraCore> core_;
};

} // namespace platform
