#pragma once

#include <cstdint>
#include <string>

namespace api {

// The 3-D device behind one Context3D: the GPU engine of a stage layer. The script natives check
// and name their arguments; every operation then reaches the device as one line of text, the
// method's name followed by its arguments ("clear 0 0 0 1 1 0 4294967295", "Texture#2 upload 0"),
// resources named by their kind and the number the device gave them.
class Context3DDevice {
public:
    virtual ~Context3DDevice() = default;

    // "baseline", "baselineConstrained", ... as the device settled it.
    virtual std::string profile() const = 0;
    virtual std::string driverInfo() const = 0;
    virtual int32_t maxTextureSize() const { return 2048; }
    // False when the device refuses the size.
    virtual bool configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool depthAndStencil) = 0;
    virtual int32_t backBufferWidth() const = 0;
    virtual int32_t backBufferHeight() const = 0;
    // A new resource's number, unique for this device.
    virtual uint32_t createResource(const std::string& kind, const std::string& arguments) = 0;
    virtual void perform(const std::string& operation) = 0;
};

} // namespace api
