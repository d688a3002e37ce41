#include "net/text/Idn.h"

#include <cstring>
#include <unicode/uchar.h>
#include <unicode/usprep.h>
#include <unicode/utf16.h>
#include <vector>

namespace net {

namespace {

constexpr int32_t kMaxNameUnits = 1024;
constexpr int32_t kMaxNameBytes = 1024;
constexpr int32_t kLabelBuffer = 256;
constexpr int32_t kMaxLabelUnits = 128;
constexpr int32_t kMaxPunycode = 252;
constexpr int32_t kMaxLabelBytes = 63;

bool isLabelSeparator(char16_t unit) { return unit == 0x002E || unit == 0x3002 || unit == 0xFF0E || unit == 0xFF61; }

bool isStd3Forbidden(uint32_t c)
{
    return c <= 0x2C || c == '.' || c == '/' || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7F);
}

bool isRightToLeft(uint32_t c)
{
    UCharDirection direction = u_charDirection(UChar32(c));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

char punycodeDigit(uint32_t digit) { return char(digit < 26 ? 'a' + digit : '0' + digit - 26); }

uint32_t adaptBias(uint32_t delta, uint32_t points, bool first)
{
    delta = first ? delta / 700 : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((36 - 1) * 26) / 2) {
        delta /= 36 - 1;
        k += 36;
    }
    return k + (36 * delta) / (delta + 38);
}

} // namespace

int32_t punycodeEncode(const uint32_t* codePoints, int32_t count, char* output, int32_t* capacity)
{
    if (!codePoints || !output || !capacity || count < 0)
        return idnBadArgument;
    const uint32_t room = uint32_t(*capacity);
    uint32_t out = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (codePoints[i] < 0x80) {
            if (out >= room)
                return idnBadArgument;
            output[out++] = char(codePoints[i]);
        }
    }
    const uint32_t basic = out;
    uint32_t handled = basic;
    if (basic) {
        if (out >= room)
            return idnBadArgument;
        output[out++] = '-';
    }
    uint32_t n = 128;
    uint32_t delta = 0;
    uint32_t bias = 72;
    while (handled < uint32_t(count)) {
        uint32_t next = UINT32_MAX;
        for (int32_t i = 0; i < count; ++i)
            if (codePoints[i] >= n && codePoints[i] < next)
                next = codePoints[i];
        if (next - n > (UINT32_MAX - delta) / (handled + 1))
            return idnTooLong;
        delta += (next - n) * (handled + 1);
        n = next;
        for (int32_t i = 0; i < count; ++i) {
            if (codePoints[i] < n && ++delta == 0)
                return idnTooLong;
            if (codePoints[i] != n)
                continue;
            uint32_t q = delta;
            for (uint32_t k = 36;; k += 36) {
                uint32_t t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
                if (q < t)
                    break;
                if (out >= room)
                    return idnBadArgument;
                output[out++] = punycodeDigit(t + (q - t) % (36 - t));
                q = (q - t) / (36 - t);
            }
            if (out >= room)
                return idnBadArgument;
            output[out++] = punycodeDigit(q);
            bias = adaptBias(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    *capacity = int32_t(out);
    return idnOk;
}

int32_t nameprep(const char16_t* units, int32_t count, uint32_t* codePoints, int32_t* codePointCount)
{
    if (!units || count <= 0 || !codePoints || !codePointCount)
        return idnBadArgument;
    for (int32_t i = 0; i < count; ++i) {
        if (U16_IS_LEAD(units[i])) {
            if (i + 1 >= count || !U16_IS_TRAIL(units[i + 1]))
                return idnUnpairedSurrogate;
            ++i;
        } else if (U16_IS_TRAIL(units[i])) {
            return idnUnpairedSurrogate;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UStringPrepProfile* profile = usprep_openByType(USPREP_RFC3491_NAMEPREP, &status);
    if (U_FAILURE(status))
        return idnBadArgument;
    std::vector<UChar> prepared(size_t(count) * 4 + 16);
    int32_t length = usprep_prepare(profile, reinterpret_cast<const UChar*>(units), count, prepared.data(), int32_t(prepared.size()),
                                    USPREP_DEFAULT, nullptr, &status);
    usprep_close(profile);
    if (status == U_STRINGPREP_CHECK_BIDI_ERROR) {
        // The profile reports both bidirectional faults alike; the label's ends tell them apart.
        UChar32 first;
        UChar32 last;
        int32_t at = 0;
        U16_NEXT(units, at, count, first);
        at = count;
        U16_PREV(units, 0, at, last);
        return isRightToLeft(uint32_t(first)) && isRightToLeft(uint32_t(last)) ? idnBidiMixed : idnBidiEnds;
    }
    if (status == U_STRINGPREP_PROHIBITED_ERROR || status == U_STRINGPREP_UNASSIGNED_ERROR)
        return idnProhibited;
    if (U_FAILURE(status))
        return idnTooLong;
    if (!length)
        return idnMapsToNothing;
    int32_t out = 0;
    for (int32_t at = 0; at < length;) {
        UChar32 c;
        U16_NEXT(prepared.data(), at, length, c);
        if (uint32_t(c) > 0x10FFFF)
            return idnBeyondUnicode;
        if (out >= *codePointCount)
            return idnTooLong;
        codePoints[out++] = uint32_t(c);
    }
    *codePointCount = out;
    return idnOk;
}

int32_t idnLabelToAscii(const char16_t* units, int32_t count, char* output, int32_t* capacity)
{
    if (!units || count <= 0 || !output || !capacity)
        return idnBadArgument;
    if (count > kMaxLabelUnits || *capacity < kLabelBuffer)
        return idnTooLong;
    bool nonAscii = false;
    for (int32_t i = 0; i < count; ++i)
        nonAscii = nonAscii || units[i] > 0x7F;
    uint32_t codePoints[kMaxLabelUnits * 4];
    int32_t points = int32_t(std::size(codePoints));
    if (nonAscii) {
        if (int32_t result = nameprep(units, count, codePoints, &points))
            return result;
    } else {
        points = count;
        for (int32_t i = 0; i < count; ++i)
            codePoints[i] = units[i];
    }
    bool encode = false;
    for (int32_t i = 0; i < points; ++i) {
        if (isStd3Forbidden(codePoints[i]))
            return idnNotStd3;
        encode = encode || codePoints[i] > 0x7F;
    }
    if (codePoints[0] == '-' || codePoints[points - 1] == '-')
        return idnHyphenEnd;
    int32_t length = 0;
    if (encode) {
        if (points >= 4 && codePoints[0] == 'x' && codePoints[1] == 'n' && codePoints[2] == '-' && codePoints[3] == '-')
            return idnAlreadyEncoded;
        std::memcpy(output, "xn--", 4);
        int32_t room = *capacity - 4;
        if (int32_t result = punycodeEncode(codePoints, points, output + 4, &room))
            return result;
        if (room > kMaxPunycode)
            return idnTooLong;
        length = 4 + room;
    } else {
        if (points > kMaxLabelBytes)
            return idnBadLabelLength;
        for (int32_t i = 0; i < points; ++i)
            output[length++] = char(codePoints[i]);
    }
    if (length < 1 || length > kMaxLabelBytes)
        return idnBadLabelLength;
    *capacity = length;
    return idnOk;
}

int32_t idnNameToAscii(const char16_t* units, int32_t count, char* output, int32_t* capacity)
{
    if (!units || count <= 0 || !output || !capacity || *capacity <= 0)
        return idnBadArgument;
    if (count > kMaxNameUnits || *capacity < kMaxNameBytes)
        return idnTooLong;
    int32_t written = 0;
    auto append = [&](const char* bytes, int32_t length) {
        if (written + length > kMaxNameBytes || written + length > *capacity)
            return false;
        std::memcpy(output + written, bytes, size_t(length));
        written += length;
        return true;
    };
    int32_t start = 0;
    for (int32_t at = 0; at <= count; ++at) {
        bool separator = at < count && isLabelSeparator(units[at]);
        if (at < count && !separator)
            continue;
        if (at > start) {
            char label[kLabelBuffer];
            int32_t length = kLabelBuffer;
            if (int32_t result = idnLabelToAscii(units + start, at - start, label, &length))
                return result;
            if (!append(label, length))
                return idnTooLong;
        }
        if (separator && !append(".", 1))
            return idnTooLong;
        start = at + 1;
    }
    *capacity = written;
    return idnOk;
}

int32_t idnToAscii(const char16_t* units, int32_t count, char* output, int32_t* capacity, int32_t* error)
{
    if (output && capacity && *capacity > 0)
        std::memset(output, 0, size_t(*capacity));
    int32_t result = idnNameToAscii(units, count, output, capacity);
    if (error)
        *error = result;
    return result ? idnFailed : idnOk;
}

} // namespace net
