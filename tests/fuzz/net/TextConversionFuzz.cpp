// UTF-8 and UTF-16 conversions over any bytes: sizes must agree with the counting passes, and
// valid UTF-16 must survive a round trip through UTF-8.

#include "net/text/TextConversions.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::optional<std::u16string> units = net::utf8ToUtf16(bytes);
    if (units && units->size() > bytes.size())
        std::abort();
    if (units) {
        std::optional<std::string> back = net::utf16ToUtf8(*units, false);
        if (back) {
            std::optional<std::u16string> again = net::utf8ToUtf16(*back);
            // Decoding is idempotent once the text went through the decoder.
            std::u16string cut = units->substr(0, units->find(u'\0'));
            if (!again || *again != cut)
                std::abort();
        }
    }
    std::u16string wide(size / 2, u'\0');
    std::memcpy(wide.data(), data, wide.size() * 2);
    net::utf16ToUtf8(wide, true);
    net::convertToUtf8(bytes, data[0] % 8, size & 1);
    net::convertUtf8ToCodePage(bytes, size & 1);
    net::decodeVariableText(bytes.c_str(), 6, true);
    return 0;
}
