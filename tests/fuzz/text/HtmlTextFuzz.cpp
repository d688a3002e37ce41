// HTML text of a text field: reading (IMG tags to an image host), laying out through a device that
// rounds what it measures (wrapping, long words split), painting, writing it back and reading that
// again.
#include "display/EditTextView.h"
#include "text/device/ECharFormat.h"
#include "text/device/EDevice.h"
#include "text/field/FieldHost.h"
#include "text/field/RichEdit.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Takes every tag and checks the sizes the reader hands on.
class CheckingImages final : public text::FieldHost
{
public:
    void showImage(const text::ImageTag& tag) override
    {
        if (tag.width < 0 || tag.height < 0)
            __builtin_trap();
    }
};

// Characters a third of their point size wide, each run rounded to the nearest point.
class ThirdEmDevice final : public text::EDevice
{
public:
    explicit ThirdEmDevice(text::DeviceTextField* owner) : EDevice(owner) {}
    void release() override { delete this; }
    void deviceLine(int32_t, int32_t, int32_t, int32_t, uint32_t, bool) override {}
    int32_t deviceMeasureRun(const text::EChar*, int32_t count, int32_t, float*) override
    {
        return int32_t((int64_t(count) * points_ + 1) / 3);
    }
    void deviceDrawRun(const text::EChar*, int32_t, uint32_t, int32_t, int32_t, int32_t) override {}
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
    int32_t fontSize() const override { return points_; }
    void setFormat(const text::ECharFormat& format, int32_t) override
    {
        points_ = format.size < 0 ? -format.size / 20 : 12;
    }
    void deviceClipRect(int32_t, int32_t, int32_t, int32_t) override {}
    void beginDevicePass(text::DeviceBitmap*) override {}
    void endDraw() override { endPass(); }

private:
    int32_t points_ = 12;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckingImages images;
    text::RichEdit field;
    field.setHost(&images);
    field.setDevice(new ThirdEmDevice(&field));
    field.setFlag(text::RichEdit::kWordWrap, size % 2);
    field.setCondenseWhite(size % 3 == 0);
    field.setText(std::string_view(reinterpret_cast<const char*>(data), size), true);
    field.lineCount();
    field.setSelection(1, int32_t(size / 2));
    display::EditTextPicture picture;
    field.paint(picture, true);
    const std::string html = field.htmlText();
    text::RichEdit copy;
    copy.setText(html, true);
    // Written HTML reads back to the same text.
    if (copy.text() != field.text())
        __builtin_trap();
    return 0;
}
