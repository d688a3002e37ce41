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

bool SkellanFileString::setUtf16(const char16_t* utf16)
{
    text_.clear();
    if (!utf16)
        return true;
    for (const char16_t* at = utf16; *at; ++at) {
        uint32_t codePoint = *at;
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            if (codePoint > 0xDBFF || at[1] < 0xDC00 || at[1] > 0xDFFF) {
                text_.clear();
                return false;
            }
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (at[1] - 0xDC00);
            ++at;
        }
        if (codePoint < 0x80) {
            text_ += char(codePoint);
        } else if (codePoint < 0x800) {
            text_ += char(0xC0 | codePoint >> 6);
            text_ += char(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            text_ += char(0xE0 | codePoint >> 12);
            text_ += char(0x80 | (codePoint >> 6 & 0x3F));
            text_ += char(0x80 | (codePoint & 0x3F));
        } else {
            text_ += char(0xF0 | codePoint >> 18);
            text_ += char(0x80 | (codePoint >> 12 & 0x3F));
            text_ += char(0x80 | (codePoint >> 6 & 0x3F));
            text_ += char(0x80 | (codePoint & 0x3F));
        }
    }
    return true;
}

bool SkellanFileString::ensureTrailingChar(char c)
{
    if (c <= 0 || (!text_.empty() && text_.back() == c))
        return false;
    text_ += c;
    return true;
}

void SkellanFileString::appendComponent(const SkellanFileString& component)
{
    ensureTrailingChar('/');
    text_ += component.text_;
}

bool SkellanFileString::splitLastComponent(SkellanFileString* lastComponent)
{
    const size_t slash = text_.rfind('/');
    if (slash == std::string::npos) {
        if (lastComponent)
            lastComponent->text_ = text_;
        return false;
    }
    if (lastComponent)
        lastComponent->text_ = text_.substr(slash + 1);
    text_.erase(slash);
    return true;
}

} // namespace storage
