#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace api {

// A capture device as the platform offers it: its name and side, the native mode it picks for a
// request and the pixels of its current frame.
class CameraDevice {
public:
    virtual ~CameraDevice() = default;
    virtual std::string name() const = 0;
    // "front", "back" or "unknown".
    virtual std::string position() const = 0;
    // Turns the requested mode into the nearest one the device can deliver.
    virtual void chooseMode(int32_t& width, int32_t& height, double& fps) = 0;
    virtual bool hasFrame() const = 0;
    // 32-bit ARGB values of a rectangle inside the frame, rows top to bottom.
    virtual void copyPixels(const display::SRECT& rect, uint32_t* argb) = 0;
};

// How a camera captures; the platform reads it under the same lock the setters hold.
struct CameraCaptureRecord {
    std::mutex lock;
    int32_t keyFrameInterval = 15;
    int32_t bandwidth = 16384;
    int32_t motionLevel = 50;
    int32_t motionTimeout = 2000;
    int32_t quality = 0;
    bool loopback = false;
    int32_t width = 160;
    int32_t height = 120;
    double fps = 15;
    std::string name;
};

// One camera of the player's capture-device list.
struct NativeCamera {
    explicit NativeCamera(std::unique_ptr<CameraDevice> captureDevice);

    // Scales an oversized request into 1920 x 1920, clamps the rate and lets the device choose.
    void requestMode(int32_t width, int32_t height, double fps);

    std::unique_ptr<CameraDevice> device;
    CameraCaptureRecord capture;
    double activityLevel = -1;
    double measuredFps = 0;
};

// Where the platform's cameras come from.
class CameraSource {
public:
    virtual ~CameraSource() = default;
    virtual bool isSupported() = 0;
    virtual std::vector<std::unique_ptr<CameraDevice>> scan() = 0;
};

// The cameras a Camera class hands out. A rescan keeps the cameras whose device is still there and
// drops the rest: script Cameras of a dropped one answer as without a camera.
class CameraDirectory {
public:
    explicit CameraDirectory(std::unique_ptr<CameraSource> source);

    bool isSupported();
    // The camera of that name, or the first one for no name; null when there is none.
    std::shared_ptr<NativeCamera> camera(const std::string* name);
    std::vector<std::string> names();
    void rescan();

private:
    void scanOnce();

    std::unique_ptr<CameraSource> source_;
    std::vector<std::shared_ptr<NativeCamera>> cameras_;
    bool scanned_ = false;
};

} // namespace api
