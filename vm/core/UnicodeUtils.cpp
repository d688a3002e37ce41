#include "vm/core/UnicodeUtils.h"

namespace vm {

namespace {
bool isHighSurrogate(uint32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLowSurrogate(uint32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

bool isContinuation(uint8_t b)
{
    return (b & 0xC0) == 0x80;
}
} // namespace

int32_t Utf16ToUtf8(const char16_t* units, int32_t unitCount, uint8_t* out, int32_t outCapacity)
{
    int32_t written = 0;
    for (int32_t i = 0; i < unitCount; ++i) {
        uint32_t u = units[i];
        uint32_t codePoint = u;
        if (isHighSurrogate(u) && i + 1 < unitCount && isLowSurrogate(units[i + 1])) {
            codePoint = (u - 0xD800) * 0x400 + (uint32_t(units[i + 1]) - 0xDC00) + 0x10000;
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            codePoint = 0xFFFD;
        }
        int32_t size = codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
        if (out) {
            if (written + size > outCapacity)
                return -1;
            Utf8EncodeOne(codePoint, out + written);
        }
        written += size;
    }
    return written;
}

int32_t Utf8ToUtf16(const uint8_t* bytes, int32_t byteCount, char16_t* out, int32_t outCapacity, bool strict)
{
    int32_t written = 0;
    auto put = [&](uint32_t unit) {
        if (out) {
            if (written >= outCapacity)
                return false;
            out[written] = char16_t(unit);
        }
        ++written;
        return true;
    };
    int32_t i = 0;
    while (i < byteCount) {
        uint8_t b = bytes[i];
        int32_t remaining = byteCount - i;
        if (b < 0x80) {
            if (!put(b))
                return -1;
            ++i;
            continue;
        }
        if (b >= 0xC0 && b <= 0xDF && remaining >= 2 && isContinuation(bytes[i + 1])) {
            uint32_t value = (uint32_t(b & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
            if (value >= 0x80) {
                if (!put(value))
                    return -1;
                i += 2;
                continue;
            }
        } else if (b >= 0xE0 && b <= 0xEF && remaining >= 3 && isContinuation(bytes[i + 1]) &&
                   isContinuation(bytes[i + 2])) {
            uint32_t value = (uint32_t(b & 0x0F) << 12) | (uint32_t(bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
            if (value >= 0x800) {
                if (!put(value))
                    return -1;
                i += 3;
                continue;
            }
        } else if (b >= 0xF0) {
            if (strict && (b >= 0xF8 || remaining < 4))
                return -1;
            if (remaining >= 4 && isContinuation(bytes[i + 1]) && isContinuation(bytes[i + 2]) &&
                isContinuation(bytes[i + 3])) {
                uint32_t value = (uint32_t(b & 0x07) << 18) | (uint32_t(bytes[i + 1] & 0x3F) << 12) |
                                 (uint32_t(bytes[i + 2] & 0x3F) << 6) | (bytes[i + 3] & 0x3F);
                if (value >= 0x10000 && value <= 0x10FFFF) {
                    value -= 0x10000;
                    if (!put(0xD800 + (value >> 10)) || !put(0xDC00 + (value & 0x3FF)))
                        return -1;
                    i += 4;
                    continue;
                }
            }
        }
        if (strict)
            return -1;
        if (!put(b))
            return -1;
        ++i;
    }
    return written;
}

int32_t Utf8DecodeOne(const uint8_t* bytes, int32_t byteCount, uint32_t& codePoint, bool allowLongForms)
{
    static const uint32_t kMinimum[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    if (byteCount < 1)
        return 0;
    uint8_t b = bytes[0];
    int32_t length;
    uint32_t value;
    if (b < 0x80) {
        codePoint = b;
        return 1;
    } else if (b < 0xC0) {
        return 0;
    } else if (b < 0xE0) {
        length = 2;
        value = b & 0x1F;
    } else if (b < 0xF0) {
        length = 3;
        value = b & 0x0F;
    } else if (b < 0xF8) {
        length = 4;
        value = b & 0x07;
    } else if (!allowLongForms) {
        return 0;
    } else if (b < 0xFC) {
        length = 5;
        value = b & 0x03;
    } else {
        length = 6;
        value = b & 0x01;
    }
    if (byteCount < length)
        return 0;
    for (int32_t i = 1; i < length; ++i) {
        if (!isContinuation(bytes[i]))
            return 0;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    if (value < kMinimum[length])
        return 0;
    codePoint = value;
    return length;
}

int32_t Utf8EncodeOne(uint32_t codePoint, uint8_t* out)
{
    static const uint8_t kLead[7] = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    int32_t length = codePoint < 0x80        ? 1
                     : codePoint < 0x800     ? 2
                     : codePoint < 0x10000   ? 3
                     : codePoint < 0x200000  ? 4
                     : codePoint < 0x4000000 ? 5
                     : codePoint < 0x80000000u ? 6
                                               : 0;
    if (length == 0)
        return 0;
    for (int32_t i = length - 1; i > 0; --i) {
        out[i] = uint8_t(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    out[0] = uint8_t(kLead[length] | codePoint);
    return length;
}

} // namespace vm
