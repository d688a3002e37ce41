// HTML text of a text field: reading (IMG tags to an image host), laying out through a device that
// rounds what it measures (wrapping, long words split), painting, writing it back and reading that
// again.
#include "display/EditTextView.h"
#include "tests/text/field/FieldFixtures.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckingImages images;
    text::RichEdit field;
    field.setHost(&images);
    // Characters a third of their point size wide, each run rounded to the nearest point.
    auto* device = new text::testing::HalfEmDevice(&field);
    device->runWidth = [](int32_t count, int32_t points) { return int32_t((int64_t(count) * points + 1) / 3); };
    field.setDevice(device);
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
