#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::host {

// A capture format the device can deliver; format is the driver's pixel format code, 0 for BGRA.
struct CaptureMode {
    int32_t width = 0;
    int32_t height = 0;
    double fps = 0;
    uint32_t format = 0;
};

// Hears the frames of a running device, on the device's capture thread.
class CaptureDelegate {
public:
    virtual ~CaptureDelegate() = default;
    // 32-bit BGRA rows, top to bottom, valid during the call; time is the frame's presentation
    // time in milliseconds.
    virtual void captureOutput(const uint8_t* bgra, int32_t width, int32_t height, int32_t bytesPerRow, int32_t timeMs) = 0;
};

// A video capture device of the host: its formats, the one in use, and a capture thread of its
// own that delivers frames to the delegate while it runs.
class CaptureDevice {
public:
    CaptureDevice(std::string name, std::string position, std::vector<CaptureMode> modes);
    virtual ~CaptureDevice() = default;
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    const std::string& name() const { return name_; }
    // "front", "back" or "unknown".
    const std::string& position() const { return position_; }
    const std::vector<CaptureMode>& modes() const { return modes_; }
    // Whether a listed format has that size.
    bool supportsSize(int32_t width, int32_t height) const;
    // The listed format whose size is nearest; the first one on a tie.
    CaptureMode nearestMode(int32_t width, int32_t height) const;

    // Takes effect with the next start.
    void setActiveMode(const CaptureMode& mode);
    CaptureMode activeMode() const;
    // Set before starting; the delegate must outlive the run.
    void setDelegate(CaptureDelegate* delegate);
    // False when the device cannot capture.
    virtual bool start() = 0;
    // Returns once no frame is being delivered.
    virtual void stop() = 0;
    bool running() const { return running_; }
    // Over the device's life, every start counted.
    uint64_t framesDelivered() const { return frames_; }

    // Percent of the processor the host is busy; the capture path slows down above 80.
    double processorLoad() const { return load_; }
    void setProcessorLoad(double percent) { load_ = percent; }

protected:
    // Frames arrive on the capture thread, named "CameraFramesQueue" (Linux keeps "CameraFramesQue").
    static void nameCaptureThread();
    void deliver(const uint8_t* bgra, int32_t width, int32_t height, int32_t bytesPerRow, int32_t timeMs);

    mutable std::mutex lock_;
    std::atomic<bool> running_ {false};

private:
    std::string name_;
    std::string position_;
    std::vector<CaptureMode> modes_;
    CaptureMode active_;
    CaptureDelegate* delegate_ = nullptr;
    std::atomic<uint64_t> frames_ {0};
    std::atomic<double> load_ {10};
};

// A camera without hardware: a frame of the active mode at the mode's rate, eight colour bars
// that move right with each frame, and the frame's number (mod 1000000) in white digits on a black
// box at the top left, so a viewer sees it move and a test can tell frames and rows apart. Each
// start numbers its frames, and times them, from 0.
class SyntheticCaptureDevice final : public CaptureDevice {
public:
    using CaptureDevice::CaptureDevice;
    ~SyntheticCaptureDevice() override;

    bool start() override;
    void stop() override;

    // Frame number n, width x height pixels, rows from the top.
    static void drawFrame(uint32_t* pixels, int32_t width, int32_t height, uint64_t n);

private:
    void run();

    std::condition_variable wake_;
    std::thread thread_;
};

} // namespace platform::host
