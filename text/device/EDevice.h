#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <string>

namespace text {

class DeviceBitmap;
class DeviceTextCache;
class DeviceTextField;
class ECharFormat;
struct EChar;

// The device through which a text field measures and draws runs of characters, rectangles and
// lines. A drawing pass runs in device mode (the platform's fonts, drawn by a subclass) or in
// embedded mode (the movie's glyph outlines). This is the base's device-mode share: the pass,
// the format hooks and the text copies that the device-text cache keys by.
class EDevice
{
public:
    enum Mode : int32_t { kIdle = 0, kDeviceFonts = 1, kEmbeddedFonts = 2 };

    explicit EDevice(DeviceTextField* owner);
    EDevice(const EDevice&) = delete;
    EDevice& operator=(const EDevice&) = delete;

    virtual void release() = 0;
    // a / b truncated; b = 0 gives 0, b = -1 gives -a.
    virtual int32_t divide(int32_t a, int32_t b) const;
    virtual bool kerningOn() const { return formatKerning(); }
    // Destroys the device-text cache.
    virtual ~EDevice();
    virtual void deviceLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, bool alternate) = 0;
    // The run's width in points; lineHeight (when given) receives the line height.
    virtual int32_t deviceMeasureRun(const EChar* chars, int32_t count, int32_t contentVersion, float* lineHeight) = 0;
    virtual void deviceDrawRun(const EChar* chars, int32_t count, uint32_t color, int32_t contentVersion, int32_t x,
                               int32_t y) = 0;
    virtual void deviceFillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) = 0;
    virtual void deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size) = 0;
    virtual void ensureMetrics(int32_t contentVersion) = 0;
    virtual bool formatKerning() const = 0;
    virtual int32_t letterSpacing() const = 0;
    virtual int32_t fontSize() const = 0;
    virtual void setFormatAlias(const ECharFormat& format, int32_t contentVersion)
    {
        setFormat(format, contentVersion);
    }
    virtual void setFormat(const ECharFormat& format, int32_t contentVersion) = 0;
    virtual void deviceClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void beginDevicePass(DeviceBitmap* surface) = 0;
    virtual void endDraw() = 0;

    // Opens a pass (nested passes only count): the target and clip are taken when given; the
    // outermost begin picks the mode.
    void beginDraw(DeviceBitmap* target, const display::SRECT* clip);
    // True when this end closes the outermost pass.
    bool endPass();
    void resetPass();
    // The current format's metrics in the pass's mode (device mode: the subclass's).
    void fontMetrics(int32_t* ascent, int32_t* descent, int32_t* third);

    // The run as bytes: for content before version 6 one byte a code below 256 and two (high
    // first) for others; from version 6 UTF-8.
    static std::string runToText(const EChar* chars, int32_t count, int32_t contentVersion);
    static std::u16string runToUtf16(const EChar* chars, int32_t count);
    static bool isAscii(const EChar* chars, int32_t count);

    // The cache made for this device by the GPU renderer's text path, or null.
    DeviceTextCache* deviceText() const { return deviceText_; }
    void setDeviceText(DeviceTextCache* cache) { deviceText_ = cache; }
    // Forgets the cache's current font record (the format is being re-measured).
    void resetDeviceText();
    // The cache is gone: the next device-mode run on a GPU renderer makes a new one.
    void forgetDeviceText() { deviceText_ = nullptr; }

    DeviceTextField* owner() const { return owner_; }
    Mode mode() const { return mode_; }
    DeviceBitmap* target() const { return target_; }
    // Binds another bitmap for the pass (the device-text cache draws into its scratch bitmap).
    void setTarget(DeviceBitmap* target) { target_ = target; }
    const display::SRECT& targetClip() const { return targetClip_; }

protected:
    DeviceTextField* owner_;
    DeviceBitmap* target_ = nullptr;
    display::SRECT targetClip_;
    Mode mode_ = kIdle;
    bool formatValid_ = false;
    int32_t passDepth_ = 0;
    DeviceTextCache* deviceText_ = nullptr;
};

} // namespace text
