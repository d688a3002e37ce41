// Style sheet text through the parser and the comment skipper: every parse ends in null or a
// list of selectors, and nothing is read past the text (ASan sees the copy's exact end).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "legacy/natives/LegacyStyleSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 16))
        return 0;
    const int version = data[0] & 1 ? 8 : 7;
    const std::size_t length = size - 1;
    auto copy = std::make_unique<char[]>(length ? length : 1);
    for (std::size_t i = 0; i < length; ++i)
        copy[i] = static_cast<char>(data[i + 1]);
    const std::string_view text(copy.get(), length);
    if (const auto selectors = legacy::parseLegacyStyleText(text, version)) {
        for (const legacy::LegacyStyleSelector& selector : *selectors) {
            if (selector.name.size() > length)
                __builtin_trap();
        }
    }
    for (std::size_t position = 0; position <= length; position += 1 + position / 8) {
        if (legacy::legacyCssSkip(text, position) > length)
            __builtin_trap();
    }
    legacy::convertLegacyFontFamilies(text);
    legacy::parseLegacyStyleColor(text);
    return 0;
}
