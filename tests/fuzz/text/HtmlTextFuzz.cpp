// HTML text of a text field: reading, laying out, writing it back and reading that again.
#include "text/field/RichEdit.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    text::RichEdit field;
    field.setFlag(text::RichEdit::kWordWrap, size % 2);
    field.setCondenseWhite(size % 3 == 0);
    field.setText(std::string_view(reinterpret_cast<const char*>(data), size), true);
    field.lineCount();
    const std::string html = field.htmlText();
    text::RichEdit copy;
    copy.setText(html, true);
    // Written HTML reads back to the same text.
    if (copy.text() != field.text())
        __builtin_trap();
    return 0;
}
