// UTF-8 and UTF-16 conversions over any bytes: sizes must agree with the counting passes, the
// converters (with their block-at-a-time ASCII paths) must agree with a unit-at-a-time reading of
// the same rules at every capacity and, for whole texts, in both byte orders; valid UTF-16 must
// survive a round trip through UTF-8.

#include "net/text/TextConversions.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The decoder's rules one sequence at a time: the units, or the result code and out[0] it leaves.
size_t referenceUtf8ToUtf16(const uint8_t* bytes, size_t length, char16_t* out, size_t capacity)
{
    static const uint32_t kOffsets[7] = {0, 0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080, 0x82082080};
    size_t at = 0;
    size_t index = 0;
    while (at < length) {
        uint8_t lead = bytes[at];
        size_t sequence = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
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
        uint32_t value = 0;
        for (size_t i = 0; i < sequence; ++i)
            value = (value << 6) + bytes[at + i];
        value -= kOffsets[sequence];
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
        } else {
            out[index++] = value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ? 0xFFFD : char16_t(value);
        }
    }
    return index;
}

void checkDecoder(const std::string& bytes, size_t capacity)
{
    std::vector<char16_t> ours(capacity + 1, 0x7777);
    std::vector<char16_t> theirs(capacity + 1, 0x7777);
    size_t a = net::utf8ToUtf16Units(bytes.data(), bytes.size(), ours.data(), capacity);
    size_t b = referenceUtf8ToUtf16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), theirs.data(), capacity);
    if (a != b || (capacity && ours[0] != theirs[0]) || std::memcmp(ours.data(), theirs.data(), a * 2) != 0)
        std::abort();
}

void checkEncoder(const std::u16string& units, size_t capacity)
{
    std::vector<char> ours(capacity + 1, 0x77);
    std::vector<char> theirs(capacity + 1, 0x77);
    size_t a = net::utf16ToUtf8Units(units.data(), units.size(), ours.data(), capacity);
    size_t b = 0;
    bool fits = true;
    for (size_t i = 0; fits && i < units.size(); ++i) {
        char16_t next = i + 1 < units.size() ? units[i + 1] : 0;
        size_t count = net::encodeUtf8Char(units[i], next, theirs.data() + b, theirs.data() + capacity);
        fits = count != 0;
        b += count;
        i += count == 4;
    }
    if (!fits) {
        b = 0;
        if (capacity)
            theirs[0] = 0;
    }
    if (a != b || (capacity && ours[0] != theirs[0]) || std::memcmp(ours.data(), theirs.data(), a) != 0)
        std::abort();
    size_t estimate = units.size();
    for (char16_t unit : units)
        estimate += (unit >= 0x80) + (unit >= 0x800);
    if (!units.empty() && net::utf16ToUtf8Units(units.data(), units.size(), nullptr, 0) != estimate)
        std::abort();
}

// The text's encoder: the units before the first zero one at a time, with room for all.
std::string referenceUtf16ToUtf8(const std::u16string& units)
{
    const std::u16string cut = units.substr(0, units.find(u'\0'));
    std::string out(cut.size() * 3, '\0');
    size_t written = 0;
    for (size_t i = 0; i < cut.size(); ++i) {
        char16_t next = i + 1 < cut.size() ? cut[i + 1] : 0;
        size_t count = net::encodeUtf8Char(cut[i], next, out.data() + written, out.data() + out.size());
        written += count;
        i += count == 4;
    }
    out.resize(written);
    return out;
}

void checkTextEncoder(const std::u16string& units)
{
    const std::string expected = referenceUtf16ToUtf8(units);
    std::u16string swapped = units;
    for (char16_t& unit : swapped)
        unit = char16_t(unit << 8 | unit >> 8);
    if (net::utf16ToUtf8(units, false) != expected || net::utf16ToUtf8(swapped, true) != expected)
        std::abort();
}

} // namespace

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
    if (net::utf8ToUtf16Units(bytes.data(), bytes.size(), nullptr, 0)
        != referenceUtf8ToUtf16(data, size, nullptr, 0))
        std::abort();
    std::u16string wide(size / 2, u'\0');
    std::memcpy(wide.data(), data, wide.size() * 2);
    // Bytes widened one to a unit give the encoder long runs below 0x80.
    std::u16string widened(bytes.begin(), bytes.end());
    for (size_t i = 0; i < size; ++i)
        widened[i] = data[i];
    for (size_t capacity : {size_t(0), size_t(1), size / 3, size, size * 3 + 4}) {
        checkDecoder(bytes, capacity);
        checkEncoder(wide, capacity);
        checkEncoder(widened, capacity);
    }
    checkTextEncoder(wide);
    checkTextEncoder(widened);
    net::convertToUtf8(bytes, size ? data[0] % 8 : 0, size & 1);
    net::convertUtf8ToCodePage(bytes, size & 1);
    net::decodeVariableText(bytes.c_str(), 6, true);
    return 0;
}
