#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace legacy {

// Frame intervals with a value each, newest first; they give a measured rate and a value rate.
class CameraFrameStatistics {
public:
    struct Entry {
        int32_t intervalMs;
        int32_t value;
    };

    void clear();
    // A new entry since the previous one (the first call only records the time); the list keeps
    // at least `frameRate` entries and one with a value.
    void add(int32_t timeMs, int32_t value, double frameRate);
    // The mean interval of the list with one more interval of that length; 0 for an empty list.
    double averageWith(int32_t intervalMs) const;
    // Entries with a value per second, and values per second; 0 for an empty list.
    void rates(double& measured, double& valueRate) const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    int32_t lastTimeMs_ = 0;
    bool started_ = false;
};

// A capture mode a device reports; the excluded flag belongs to the core's mode choice.
struct CameraNativeMode {
    int32_t width;
    int32_t height;
    double fps;
    bool excluded;
};

// What a core needs of its platform camera: the device's modes, capture, and its latest frame.
class CameraDevice {
public:
    virtual ~CameraDevice() = default;
    virtual std::string name() const = 0;
    // "front", "back" or "unknown".
    virtual std::string position() const = 0;
    // Lists the device's modes into an empty list; gives each mode of a filled one the rate.
    virtual void setCaptureModes(std::vector<CameraNativeMode>& modes, double fps) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // The latest frame into a buffer of width x height pixels.
    virtual void copyFrame(uint32_t* destination, int32_t width, int32_t height) = 0;
    // Percent busy.
    virtual double processorLoad() const = 0;
};

// The capture settings of one camera, the native mode chosen for a request, the double frame
// buffer the capture thread fills, and the frame rate held to the request and the processor's
// load. Both script engines' cameras configure the same core.
class CameraCore final {
public:
    using NativeMode = CameraNativeMode;
    // A frame held for reading; release it with releaseFrame.
    struct Frame {
        // Keeps the pixels alive should capture stop while they are read.
        std::shared_ptr<uint32_t[]> storage;
        const uint32_t* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        int index = -1;
    };

    static constexpr int32_t kLargestSide = 1920;
    static constexpr uint8_t kEncodedCodec = 2;

    // device null: a camera that never delivers.
    CameraCore(std::string id, CameraDevice* device);
    ~CameraCore();

    // 160 x 120 at 15 per second favouring area, quality (16384, 0), motion (50, 2000), key frames
    // every 15, no loopback.
    void initDefaults();
    void setMode(int32_t width, int32_t height, double fps, bool favourArea);
    void setQuality(int32_t bandwidth, int32_t quality);
    void setMotionLevel(int32_t level, int32_t timeout);
    void setKeyFrameInterval(int32_t interval);
    void setLoopback(bool on);
    // Capture runs while at least one consumer counts.
    void addConsumers(int32_t delta);

    // Capture thread: the device has a new frame. An accepted one is copied into the back buffer;
    // adaptive, the rate follows the device's processor load.
    void framePump(bool adaptive, int32_t timeMs);

    // Player thread: when a frame was accepted after the one numbered lastTaken, the buffers flip
    // and the new front buffer is held for reading (lastTaken moves on); else an empty frame.
    Frame takeFrame(uint64_t& lastTaken);
    void releaseFrame(const Frame& frame);

    // The lock of every setting but the id; the capture thread takes it for each frame, and the
    // device is started and stopped under it.
    std::recursive_mutex& settingsLock() { return lock_; }
    std::string id() const;
    // The platform renames a core when a rescan lists its device at another place, and "-1" when
    // its device is gone while a camera object uses it. The id has a lock of its own, under which
    // nothing else is taken: the platform renames cores under a lock that starting a device takes.
    void setId(std::string id);
    CameraDevice* device() const { return device_; }
    int32_t keyFrameInterval() const { return keyFrameInterval_; }
    int32_t bandwidth() const { return bandwidth_; }
    int32_t motionLevel() const { return motionLevel_; }
    int32_t motionTimeout() const { return motionTimeout_; }
    int32_t quality() const { return quality_; }
    bool loopback() const { return loopback_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    double requestedFps() const { return requestedFps_; }
    double currentFps() const { return currentFps_; }
    bool favourArea() const { return favourArea_; }
    bool capturing() const { return capturing_; }
    int32_t consumerCount() const { return consumers_; }
    int32_t settingsChanges() const { return settingsChanges_; }
    int32_t lastAcceptedMs() const { return lastAcceptedMs_; }
    // Numbers the accepted frames from 1; the capture thread counts them under the lock, and
    // they are read without it.
    uint64_t acceptedFrames() const { return acceptedFrames_; }
    const std::vector<NativeMode>& nativeModes() const { return modes_; }
    const NativeMode* chosenMode() const { return chosen_.get(); }
    const CameraFrameStatistics& statistics() const { return statistics_; }

    // Lower is better: how far a mode's rate falls short of the request.
    static double frameRateScore(double modeFps, double requestedFps);
    // Lower is better: how far a mode's area, cut to the request's aspect, is from the request's.
    static double areaScore(int32_t modeWidth, int32_t modeHeight, int32_t requestedWidth, int32_t requestedHeight);
    // A mode's size cut to the request's aspect ratio.
    static void cropToAspect(int32_t& width, int32_t& height, int32_t requestedWidth, int32_t requestedHeight);

private:
    void startCapture();
    void stopCapture();

    std::recursive_mutex lock_;
    mutable std::mutex idLock_;
    std::string id_;
    CameraDevice* device_;
    int32_t keyFrameInterval_ = 15;
    int32_t bandwidth_ = 16384;
    int32_t motionLevel_ = 50;
    int32_t motionTimeout_ = 2000;
    int32_t quality_ = 0;
    bool loopback_ = false;
    std::atomic<bool> capturing_ {false};
    int32_t consumers_ = 0;
    std::vector<NativeMode> modes_;
    std::unique_ptr<NativeMode> chosen_;
    int32_t width_ = -1;
    int32_t height_ = -1;
    double requestedFps_ = -1;
    bool favourArea_ = true;
    double currentFps_ = 0;
    CameraFrameStatistics statistics_;
    int32_t lastAcceptedMs_ = 0;
    bool accepted_ = false;
    std::atomic<uint64_t> acceptedFrames_ {0};
    std::shared_ptr<uint32_t[]> buffers_[2];
    // 0 free, -1 being written, n > 0 read by n readers.
    int bufferUse_[2] = {0, 0};
    int front_ = 0;
    int32_t settingsChanges_ = 0;
};

// Copies length / 4 pixels in reverse order (a mirrored row); unaligned buffers byte by byte.
void mirrorPixelRow(void* destination, const void* source, size_t lengthBytes);
// The pixels of a rectangle of a camera frame buffer, whose last row is the picture's top one,
// as opaque 32-bit values; the rectangle is clipped to the frame by the caller.
void copyFrameRect(const uint32_t* buffer, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint32_t* destination);

} // namespace legacy
