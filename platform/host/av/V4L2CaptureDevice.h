#pragma once

#include "platform/host/av/CaptureDevice.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::host {

// A capturing video device of the kernel's video interface, streamed through mapped buffers.
// Its formats are the sizes it lists in YUYV or motion JPEG; frames reach the delegate as BGRA.
class V4L2CaptureDevice final : public CaptureDevice {
public:
    // The capturing devices among /dev/video*, in number order.
    static std::vector<std::unique_ptr<CaptureDevice>> enumerate();
    // Null when the path is no capturing device or lists no format this host converts.
    static std::unique_ptr<V4L2CaptureDevice> open(const std::string& path);

    ~V4L2CaptureDevice() override;

    bool start() override;
    void stop() override;

    // The sizes listed for a driver's range of sizes (continuous ones have steps of 1): its least
    // and greatest, and between them the camera session's sized presets, 640 x 480 and
    // 1280 x 720, where they fall on the steps.
    static std::vector<std::pair<uint32_t, uint32_t>> rangeSizes(uint32_t minWidth, uint32_t maxWidth, uint32_t widthStep, uint32_t minHeight,
                                                                 uint32_t maxHeight, uint32_t heightStep);

    // One driver frame of the mode's size into BGRA rows of width x 4 bytes; false (a dropped
    // frame) when bytesUsed or bytesPerLine is short of the size, or the body does not decode.
    static bool convertFrame(const CaptureMode& mode, int32_t bytesPerLine, const uint8_t* data, size_t bytesUsed, std::vector<uint8_t>& bgra);

private:
    struct Mapping {
        void* start;
        size_t length;
    };

    V4L2CaptureDevice(std::string path, std::string name, std::vector<CaptureMode> modes);
    void run();
    void close();

    std::string path_;
    int fd_ = -1;
    CaptureMode streaming_;
    int32_t bytesPerLine_ = 0;
    std::vector<Mapping> mappings_;
    std::thread thread_;
};

} // namespace platform::host
