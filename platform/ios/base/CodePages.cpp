#include "platform/ios/base/CodePages.h"

#include "platform/host/core/Utf8.h"
#include "platform/ios/base/PlatformClock.h"
#include "player/NumberUtils.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>

namespace platform {

namespace {

// Windows-1252 positions 0x80 to 0x9F; the five it leaves undefined stand for the C1 controls.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

size_t sequenceLength(uint8_t lead)
{
    if (lead >= 0xFC)
        return 6;
    if (lead >= 0xF8)
        return 5;
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    return 2;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
}

std::string utf8ToWindows1252(std::string_view utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        uint8_t lead = uint8_t(utf8[i]);
        if (lead < 193) {
            out += char(lead);
            ++i;
            continue;
        }
        if ((lead == 194 || lead == 195) && i + 1 < utf8.size()) {
            out += char((lead << 6) | (uint8_t(utf8[i + 1]) & 0x3F));
            i += 2;
            continue;
        }
        size_t length = std::min(sequenceLength(lead), utf8.size() - i);
        std::string_view sequence = utf8.substr(i, length);
        char replacement = '?';
        for (size_t index = 0; index < kWindows1252High.size(); ++index) {
            std::string form;
            platform::host::appendUtf8(form, kWindows1252High[index]);
            if (form == sequence) {
                replacement = char(0x80 + index);
                break;
            }
        }
        out += replacement;
        i += length;
    }
    return out;
}

} // namespace

namespace codepages {

std::string convertUtf8ToCodePage(std::string_view utf8, bool latinFlag)
{
    if (utf8.empty() || isAscii(utf8))
        return std::string(utf8);
    return utf8ToLatinOrRoman(utf8, kTypeSystem, latinFlag);
}

std::string utf8ToLatinOrRoman(std::string_view utf8, int type, bool latinFlag)
{
    if (latinFlag || type == kTypeWindowsLatin || type == kTypeLatin)
        return utf8ToWindows1252(utf8);
    return {};
}

std::string convertCodePageTypeToUtf8(std::string_view text, int type, bool)
{
    if (text.empty() || type != kTypeWindowsLatin)
        return {};
    std::string out;
    for (char c : text) {
        uint8_t byte = uint8_t(c);
        if (byte >= 0x80 && byte <= 0x9F)
            platform::host::appendUtf8(out, kWindows1252High[byte - 0x80]);
        else
            platform::host::appendUtf8(out, byte);
    }
    return out;
}

} // namespace codepages

std::string fourCharCodeToString(uint32_t code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

bool fillPseudoRandomBytes(uint8_t* buffer, size_t length)
{
    uint32_t time = uint32_t(getMediaTimeMicros());
    uint32_t words[2] = {};
    int seeded = 1;
    struct statvfs volume;
    if (statvfs("/", &volume) != 0) {
        words[0] = uint32_t(player::integerNoise(int32_t(time)));
    } else {
        uint32_t space = uint32_t(volume.f_bsize) * uint32_t(volume.f_bfree);
        words[0] = uint32_t(player::integerNoise(int32_t((space & 0xF0F0F0F0) | (time & 0x0F0F0F0F))));
        words[1] = uint32_t(player::integerNoise(int32_t((space & 0x0F0F0F0F) | (time & 0xF0F0F0F0))));
        seeded = 2;
    }
    uint32_t word = words[0];
    for (size_t i = 0; i < length; ++i) {
        size_t index = i / 4;
        if (i % 4 == 0 && index > 0)
            word = index < size_t(seeded) ? words[index]
                                          : uint32_t(player::integerNoise(int32_t(word * 25173u + 13849u)));
        buffer[i] = uint8_t(word >> (8 * (i % 4)));
    }
    return true;
}

} // namespace platform
