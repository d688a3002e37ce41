#pragma once

#include "text/device/ECharFormat.h"
#include "text/device/EDevice.h"
#include "text/field/RichEdit.h"

#include <functional>
#include <memory>

namespace text::testing {

// Every character half the point size wide (a 12-point character is 6 points) unless runWidth
// says otherwise, ascent three quarters and descent one quarter of the point size.
class HalfEmDevice final : public EDevice
{
public:
    explicit HalfEmDevice(DeviceTextField* owner) : EDevice(owner) {}
    void release() override { delete this; }
    void deviceLine(int32_t, int32_t, int32_t, int32_t, uint32_t, bool) override {}
    int32_t deviceMeasureRun(const EChar*, int32_t count, int32_t, float*) override { return runWidth(count, points_); }
    void deviceDrawRun(const EChar*, int32_t, uint32_t, int32_t, int32_t, int32_t) override {}
    void deviceFillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size) override
    {
        *ascent = points_ - points_ / 4;
        *descent = points_ / 4;
        *size = points_;
    }
    void ensureMetrics(int32_t) override {}
    bool formatKerning() const override { return false; }
    int32_t letterSpacing() const override { return 0; }
    int32_t fontSize() const override { return -points_ * 20; }
    void setFormat(const ECharFormat& format, int32_t) override { points_ = format.size < 0 ? -format.size / 20 : 12; }
    void deviceClipRect(int32_t, int32_t, int32_t, int32_t) override {}
    void beginDevicePass(DeviceBitmap*) override {}
    void endDraw() override { endPass(); }

    // Points of a run of count characters at the size.
    std::function<int32_t(int32_t count, int32_t points)> runWidth = [](int32_t count, int32_t points) {
        return count * points / 2;
    };

private:
    int32_t points_ = 12;
};

// A field of the given size in pixels (gutters included) measuring through HalfEmDevice.
inline std::unique_ptr<RichEdit> makeField(int32_t widthPx, int32_t heightPx, bool wrap)
{
    auto field = std::make_unique<RichEdit>();
    field->setDevice(new HalfEmDevice(field.get()));
    field->setBounds({0, widthPx * 20, 0, heightPx * 20});
    field->setFlag(RichEdit::kWordWrap, wrap);
    return field;
}

} // namespace text::testing
