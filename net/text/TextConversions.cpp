#include "net/text/TextConversions.h"

#include "platform/host/core/ProcessorFeatures.h"

#include <algorithm>
#include <cstring>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace net {

namespace {

constexpr uint32_t kUtf8Offsets[7] = {0, 0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

size_t sequenceLength(uint8_t lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    return 6;
}

uint32_t decodeSequence(const uint8_t* bytes, size_t length)
{
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i)
        value = (value << 6) + bytes[i];
    return value - kUtf8Offsets[length];
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
// Most machines have 32-byte vectors, which halve the stores of a long ASCII text. A whole text
// starts on them; the runs between other characters are too short to gain from the switch.
__attribute__((target("avx2"))) size_t widenAsciiWide(const uint8_t* bytes, size_t count, char16_t* out)
{
    size_t at = 0;
    for (; at + 32 <= count; at += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        if (_mm256_movemask_epi8(block))
            break;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(block)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(block, 1)));
    }
    return at;
}

// Narrows the leading units from 1 to 0x7F, 32 at a time: subtracting one and adding 0x7F81
// with saturation carries every other unit into its high byte's sign bit.
__attribute__((target("avx2"))) size_t narrowTextAsciiWide(const char16_t* units, size_t count, char* out)
{
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i carry = _mm256_set1_epi16(0x7F81);
    size_t at = 0;
    for (; at + 32 <= count; at += 32) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + at + 16));
        const __m256i flags = _mm256_or_si256(_mm256_adds_epu16(_mm256_sub_epi16(low, one), carry),
                                              _mm256_adds_epu16(_mm256_sub_epi16(high, one), carry));
        if (uint32_t(_mm256_movemask_epi8(flags)) & 0xAAAAAAAAu)
            break;
        // The pack works per 128-bit lane; the permute puts the four 8-byte quarters in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
    }
    return at;
}
#endif

// Widens the leading bytes below 0x80, at most count of them; answers how many it widened.
size_t widenAscii(const uint8_t* bytes, size_t count, char16_t* out)
{
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; at + 16 <= count; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        if (_mm_movemask_epi8(block))
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), _mm_unpackhi_epi8(block, zero));
    }
#endif
    for (; at + 8 <= count; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        if (word & 0x8080808080808080u)
            break;
        for (size_t i = 0; i < 8; ++i)
            out[at + i] = char16_t(bytes[at + i]);
    }
    while (at < count && bytes[at] < 0x80) {
        out[at] = char16_t(bytes[at]);
        ++at;
    }
    return at;
}

// widenAscii for a whole text, which is most often ASCII throughout.
size_t widenTextAscii(const uint8_t* bytes, size_t count, char16_t* out)
{
    size_t at = 0;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    if (count >= 32 && platform::host::processorHasAvx2())
        at = widenAsciiWide(bytes, count, out);
#endif
    return at + widenAscii(bytes + at, count - at, out + at);
}

// Narrows the leading units below 0x80, at most count of them; answers how many it narrowed.
size_t narrowAscii(const char16_t* units, size_t count, char* out)
{
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(int16_t(0xFF80));
    for (; at + 8 <= count; at += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(block, high), _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(block, block));
    }
#endif
    for (; at + 4 <= count; at += 4) {
        uint64_t word;
        std::memcpy(&word, units + at, 8);
        if (word & 0xFF80FF80FF80FF80u)
            break;
        for (size_t i = 0; i < 4; ++i)
            out[at + i] = char(units[at + i]);
    }
    while (at < count && units[at] < 0x80) {
        out[at] = char(units[at]);
        ++at;
    }
    return at;
}

// Narrows the leading units from 1 to 0x7F of a whole text, at most count of them: the ASCII
// that goes before the first other character or the zero unit that ends the text.
size_t narrowTextAscii(const char16_t* units, size_t count, char* out)
{
    size_t at = 0;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    if (count >= 32 && platform::host::processorHasAvx2())
        at = narrowTextAsciiWide(units, count, out);
#endif
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi16(1);
    const __m128i carry = _mm_set1_epi16(0x7F81);
    for (; at + 8 <= count; at += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        if (_mm_movemask_epi8(_mm_adds_epu16(_mm_sub_epi16(block, one), carry)) & 0xAAAA)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(block, block));
    }
#endif
    // Four units a word; a zero unit shows as the borrow out of its 16 bits.
    for (; at + 4 <= count; at += 4) {
        uint64_t word;
        std::memcpy(&word, units + at, 8);
        if ((word & 0xFF80FF80FF80FF80u) || ((word - 0x0001000100010001u) & ~word & 0x8000800080008000u))
            break;
        for (size_t i = 0; i < 4; ++i)
            out[at + i] = char(units[at + i]);
    }
    while (at < count && units[at] && units[at] < 0x80) {
        out[at] = char(units[at]);
        ++at;
    }
    return at;
}

// The number of leading bytes below 0x80, at most count.
size_t asciiRun(const uint8_t* bytes, size_t count)
{
    size_t at = 0;
    for (; at + 8 <= count; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        if (word & 0x8080808080808080u)
            break;
    }
    while (at < count && bytes[at] < 0x80)
        ++at;
    return at;
}

// The units before the first zero unit, at most count.
size_t unitsBeforeZero(const char16_t* units, size_t count)
{
    size_t at = 0;
#if defined(__SSE2__)
    for (; at + 8 <= count; at += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(block, _mm_setzero_si128())))
            break;
    }
#endif
    while (at < count && units[at])
        ++at;
    return at;
}

// The per-unit estimate of UTF-8 bytes: 1 below 0x80, 2 below 0x800, else 3.
size_t estimatedUtf8Bytes(const char16_t* units, size_t count)
{
    size_t bytes = count;
    size_t at = 0;
#if defined(__SSE2__)
    // Unsigned comparisons through the sign bit: x >= k exactly when (x ^ 0x8000) > (k - 1) ^ 0x8000.
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    const __m128i above7f = _mm_set1_epi16(int16_t(0x007F ^ 0x8000));
    const __m128i above7ff = _mm_set1_epi16(int16_t(0x07FF ^ 0x8000));
    while (at + 8 <= count) {
        // Each lane counts down from 0 by one per threshold passed; 4096 blocks cannot overflow a lane.
        __m128i sum = _mm_setzero_si128();
        for (size_t end = std::min(count - 7, at + 8 * 4096); at < end; at += 8) {
            const __m128i block = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at)), flip);
            sum = _mm_add_epi16(sum, _mm_cmpgt_epi16(block, above7f));
            sum = _mm_add_epi16(sum, _mm_cmpgt_epi16(block, above7ff));
        }
        alignas(16) int16_t lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
        for (int16_t lane : lanes)
            bytes += size_t(-int32_t(lane));
    }
#endif
    for (; at < count; ++at)
        bytes += size_t(units[at] >= 0x80) + size_t(units[at] >= 0x800);
    return bytes;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Windows-1252's 0x80-0x9F; its five unassigned bytes keep their C1 control values.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string windows1252OwnTable(std::string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (unsigned char byte : text)
        units += byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t(byte);
    return utf16ToUtf8(units, false).value_or(std::string());
}

// ICU's converters carry the code pages; a character the target lacks becomes '?'.
std::string codePageToUtf8With(std::string_view text, const char* codePage)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(codePage, &status);
    if (U_FAILURE(status))
        return {};
    std::u16string units(text.size() * 2 + 1, u'\0');
    int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(units.data()), int32_t(units.size()), text.data(),
                                   int32_t(text.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return {};
    units.resize(size_t(length));
    return utf16ToUtf8(units, false).value_or(std::string());
}

std::string utf8ToCodePageWith(std::string_view utf8, const char* codePage)
{
    std::u16string units = utf8ToUtf16(utf8).value_or(std::u16string());
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(codePage, &status);
    if (U_FAILURE(status))
        return {};
    ucnv_setSubstChars(converter, "?", 1, &status);
    std::string out(units.size() * 2 + 1, '\0');
    int32_t length = ucnv_fromUChars(converter, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(units.data()),
                                     int32_t(units.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return {};
    out.resize(size_t(length));
    return out;
}

const char* systemCodePageName(uint32_t flag) { return (flag & 1) ? "windows-1252" : "macintosh"; }

} // namespace

size_t utf16Length(const char16_t* units)
{
    size_t count = 0;
    while (units[count])
        ++count;
    return count;
}

char16_t* utf16Copy(char16_t* dst, const char16_t* src)
{
    size_t i = 0;
    do
        dst[i] = src[i];
    while (src[i++]);
    return dst;
}

int utf16Compare(const char16_t* a, const char16_t* b)
{
    for (;; ++a, ++b)
        if (*a != *b || !*a)
            return int(*a) - int(*b);
}

int utf16CompareN(const char16_t* a, const char16_t* b, size_t n)
{
    for (; n; --n, ++a, ++b)
        if (*a != *b || !*a)
            return int(*a) - int(*b);
    return 0;
}

int utf16CompareNoCaseN(const char16_t* a, const char16_t* b, size_t n)
{
    for (; n; --n, ++a, ++b) {
        int x = int(char16_t(u_tolower(*a)));
        int y = int(char16_t(u_tolower(*b)));
        if (x != y || !*a)
            return x - y;
    }
    return 0;
}

void utf16ToUpperInPlace(char16_t* units)
{
    for (; *units; ++units)
        *units = char16_t(u_toupper(*units));
}

void utf16ToLowerInPlace(char16_t* units)
{
    for (; *units; ++units)
        *units = char16_t(u_tolower(*units));
}

size_t encodeUtf8Char(char16_t unit, char16_t nextUnit, char* dst, const char* dstEnd)
{
    uint32_t value = unit;
    if (isHighSurrogate(unit))
        value = isLowSurrogate(nextUnit) ? 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(nextUnit) - 0xDC00) : 0xFFFD;
    size_t count = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
    if (dst + count > dstEnd)
        return 0;
    static constexpr uint8_t kLeadMarks[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
    for (size_t i = count - 1; i > 0; --i) {
        dst[i] = char(0x80 | (value & 0x3F));
        value >>= 6;
    }
    dst[0] = char(kLeadMarks[count] | value);
    return count;
}

size_t utf16ToUtf8Units(const char16_t* units, size_t count, char* out, size_t capacity)
{
    if (!units || !count)
        return 0;
    if (!out) {
        return estimatedUtf8Bytes(units, count);
    }
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        if (units[i] < 0x80 && written < capacity) {
            const size_t run = narrowAscii(units + i, std::min(count - i, capacity - written), out + written);
            written += run;
            i += run;
            if (i == count)
                break;
        }
        char16_t next = i + 1 < count ? units[i + 1] : 0;
        size_t bytes = encodeUtf8Char(units[i], next, out + written, out + capacity);
        if (!bytes) {
            if (capacity)
                out[0] = 0;
            return 0;
        }
        written += bytes;
        if (bytes == 4)
            ++i;
    }
    return written;
}

size_t utf8ToUtf16Units(const char* text, size_t length, char16_t* out, size_t capacity)
{
    if (!text || !length)
        return 0;
    auto bytes = reinterpret_cast<const uint8_t*>(text);
    size_t at = 0;
    size_t index = 0;
    while (at < length) {
        if (bytes[at] < 0x80) {
            // One unit per byte: widened (or counted) a run at a time.
            size_t run;
            if (!out) {
                run = asciiRun(bytes + at, length - at);
            } else {
                run = index < capacity ? widenAscii(bytes + at, std::min(length - at, capacity - index), out + index) : 0;
                if (!run) {
                    if (capacity)
                        out[0] = 0;
                    return 0;
                }
            }
            at += run;
            index += run;
            continue;
        }
        size_t sequence = sequenceLength(bytes[at]);
        if (sequence > length - at) {
            if (!out)
                return 0;
            if (capacity < 2 || index >= capacity) {
                if (capacity)
                    out[0] = 0;
                return 0;
            }
            out[index] = 0;
            return index + 1;
        }
        uint32_t value = decodeSequence(bytes + at, sequence);
        at += sequence;
        bool pair = value >= 0x10000 && value <= 0x10FFFF;
        if (!out) {
            index += pair ? 2 : 1;
            continue;
        }
        if (index + (pair ? 2 : 1) > capacity) {
            if (capacity)
                out[0] = 0;
            return 0;
        }
        if (pair) {
            out[index++] = char16_t(0xD800 + ((value - 0x10000) >> 10));
            out[index++] = char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            out[index++] = 0xFFFD;
        } else {
            out[index++] = char16_t(value);
        }
    }
    return index;
}

std::optional<std::u16string> utf8ToUtf16(std::string_view text)
{
    std::u16string units(text.size(), u'\0');
    auto bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t at = 0;
    // ASCII and stray continuation bytes map straight to units.
    while (true) {
        at += widenTextAscii(bytes + at, text.size() - at, units.data() + at);
        if (at == text.size() || bytes[at] >= 0xC0)
            break;
        units[at] = char16_t(bytes[at]);
        ++at;
    }
    size_t used = at;
    if (at < text.size()) {
        size_t converted = utf8ToUtf16Units(text.data() + at, text.size() - at, units.data() + at, text.size() - at);
        if (!converted && !at)
            return std::nullopt;
        used += converted;
        // A cut-off sequence counts the zero unit it stored.
        if (converted && !units[used - 1])
            --used;
    }
    units.resize(used);
    return units;
}

std::optional<std::string> utf16ToUtf8(std::u16string_view units, bool swap)
{
    if (swap) {
        std::u16string swapped(units.substr(0, unitsBeforeZero(units.data(), units.size())));
        for (char16_t& unit : swapped)
            unit = char16_t(unit << 8 | unit >> 8);
        return utf16ToUtf8(swapped, false);
    }
    // One byte a unit holds ASCII, which is narrowed in the same pass that looks for the end.
    std::string out(units.size(), '\0');
    const size_t run = narrowTextAscii(units.data(), units.size(), out.data());
    if (run == units.size() || !units[run]) {
        out.resize(run);
        return out;
    }
    const char16_t* rest = units.data() + run;
    const size_t count = unitsBeforeZero(rest, units.size() - run);
    const size_t size = estimatedUtf8Bytes(rest, count);
    out.resize(run + size);
    const size_t written = utf16ToUtf8Units(rest, count, out.data() + run, size);
    if (!written)
        return std::nullopt;
    out.resize(run + written);
    return out;
}

uint32_t detectTextEncoding(const uint8_t* bytes, size_t length)
{
    if (!bytes || length < 2 || !bytes[0] || !bytes[1])
        return systemCodePage;
    if (bytes[0] == 0xFE && bytes[1] == 0xFF)
        return utf16Swapped;
    if (bytes[0] == 0xFF && bytes[1] == 0xFE)
        return utf16Native;
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return utf8Encoding;
    return systemCodePage;
}

std::string convertToUtf8(std::string_view text, uint32_t encoding, uint32_t flag)
{
    if (text.empty())
        return {};
    switch (encoding) {
    case utf8Encoding:
        return std::string(text);
    case utf16Swapped:
    case utf16Native: {
        if (text.size() < 2 || (!text[0] && !text[1]))
            return {};
        std::u16string units(text.size() / 2, u'\0');
        std::memcpy(units.data(), text.data(), units.size() * 2);
        return utf16ToUtf8(units, encoding == utf16Swapped).value_or(std::string());
    }
    case windowsLatinOwnTable:
    case macRomanEncoding:
    case windowsLatinEncoding:
    case systemCodePage:
        return text[0] ? codePageToUtf8(text, encoding, flag) : std::string();
    default:
        return {};
    }
}

bool isAsciiText(std::string_view text)
{
    for (unsigned char byte : text)
        if (byte & 0x80)
            return false;
    return true;
}

std::optional<std::string> toUtf8ForVersion(const char* text, int32_t version, uint32_t encoding, uint32_t flag)
{
    if (!text)
        return std::nullopt;
    if (version < 6)
        return std::string(text);
    return convertToUtf8(text, encoding, flag);
}

std::optional<std::string> toCodePageForVersion(const char* text, int32_t version, uint32_t flag)
{
    if (!text)
        return std::nullopt;
    if (version > 5)
        return std::string(text);
    return convertUtf8ToCodePage(text, flag);
}

std::string decodeVariableText(const char* text, int32_t version, bool useCodepage)
{
    if (!text)
        return {};
    if (isAsciiText(text) || version < 6 || !useCodepage)
        return text;
    return convertToUtf8(text, systemCodePage, 1);
}

std::string codePageToUtf8(std::string_view text, uint32_t encoding, uint32_t flag)
{
    if (isAsciiText(text))
        return std::string(text);
    switch (encoding) {
    case windowsLatinOwnTable:
        return windows1252OwnTable(text);
    case macRomanEncoding:
    case systemCodePage:
        return codePageToUtf8With(text, systemCodePageName(flag));
    case windowsLatinEncoding:
        return codePageToUtf8With(text, "windows-1252");
    default:
        return {};
    }
}

std::string convertUtf8ToCodePage(std::string_view utf8, uint32_t flag)
{
    if (isAsciiText(utf8))
        return std::string(utf8);
    return utf8ToCodePageWith(utf8, systemCodePageName(flag));
}

} // namespace net
