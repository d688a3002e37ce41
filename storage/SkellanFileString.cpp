#include "storage/SkellanFileString.h"

#include <cstdint>

namespace storage {

std::u16string SkellanFileString::utf16() const
{
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    size_t length = text_.size();
    for (size_t i = 0; i < length;) {
        unsigned char lead = bytes[i];
        uint32_t codePoint = 0xFFFD;
        size_t count = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (count == 1) {
            codePoint = lead;
        } else if (count > 1 && i + count <= length) {
            codePoint = lead & (0x7F >> count);
            for (size_t k = 1; k < count; ++k) {
                if ((bytes[i + k] & 0xC0) != 0x80) {
                    count = k;
                    codePoint = 0xFFFD;
                    break;
                }
                codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
            }
        }
        i += count ? count : 1;
        if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) {
            codePoint -= 0x10000;
            out += char16_t(0xD800 + (codePoint >> 10));
            out += char16_t(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += char16_t(codePoint > 0xFFFF ? 0xFFFD : codePoint);
        }
    }
    return out;
}

bool SkellanFileString::splitLastComponent(SkellanFileString& lastComponent)
{
    size_t slash = text_.rfind('/');
    if (slash == std::string::npos)
        return false;
    lastComponent.text_ = text_.substr(slash + 1);
    text_.erase(slash);
    return true;
}

void SkellanFileString::appendComponent(const SkellanFileString& component)
{
    std::string part = component.text_;
    size_t skip = part.find_first_not_of('/');
    part.erase(0, skip == std::string::npos ? part.size() : skip);
    if (text_.empty() || text_.back() != '/')
        text_ += '/';
    text_ += part;
}

} // namespace storage
