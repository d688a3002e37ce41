#include "fonts/core/UnicodeProperties.h"

#include "fonts/core/UnicodeTables.h"

namespace fonts {

namespace {

using namespace unicode_tables;

constexpr uint32_t kCodeMask = 0x1FFFFF;
constexpr uint32_t kHangulFirst = 0xAC00;
constexpr uint32_t kHangulLast = 0xD7A3;

uint32_t payload(const RangeTable& table, uint32_t code)
{
    return lookupRange(table.words, table.end1, table.end2, table.end3, code) >> 21;
}

bool isHangulSyllable(uint32_t code)
{
    return code >= kHangulFirst && code <= kHangulLast;
}

} // namespace

uint32_t lookupRange(const uint32_t* table, uint32_t end1, uint32_t end2, uint32_t end3, uint32_t code)
{
    int64_t lo, hi;
    if (code < 128)
        lo = 0, hi = int64_t(end1) - 1;
    else if (code < 256)
        lo = int64_t(end1) - 1, hi = int64_t(end2) - 1;
    else
        lo = int64_t(end2) - 1, hi = int64_t(end3) - 1;
    if (lo < 0)
        lo = 0;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        if (code < (table[mid] & kCodeMask))
            hi = mid - 1;
        else if (code >= (table[mid + 1] & kCodeMask))
            lo = mid + 1;
        else
            return table[mid];
    }
    return 0;
}

uint32_t findPackedKey(const uint32_t* words, uint32_t count, uint32_t mask, uint32_t key, uint32_t fallback)
{
    int64_t lo = 0, hi = int64_t(count) - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const uint32_t found = words[mid] & mask;
        if (key < found)
            hi = mid - 1;
        else if (key > found)
            lo = mid + 1;
        else
            return words[mid];
    }
    return fallback;
}

uint32_t generalCategory(uint32_t code)
{
    const uint32_t category = lookupRange(kGeneralCategory.words, kGeneralCategory.end1, kGeneralCategory.end2,
                                          kGeneralCategory.end3, code) >> 26;
    if (category == 1)
        return code % 2 == 0 ? kLu : kLl;
    if (category == 2)
        return code % 2 == 0 ? kLl : kLu;
    return category;
}

bool isNonspacingMark(uint32_t code)
{
    return generalCategory(code) == kMn;
}

uint32_t graphemeClass(uint32_t code)
{
    if (isHangulSyllable(code))
        return (code - kHangulFirst) % 28 == 0 ? 8 : 9;
    return payload(kGraphemeScript, code) >> 7;
}

uint32_t scriptCode(uint32_t code)
{
    return payload(kGraphemeScript, code) & 0x7F;
}

uint32_t lineBreakClass(uint32_t code)
{
    if (isHangulSyllable(code))
        return (code - kHangulFirst) % 28 == 0 ? 21 : 22;
    return payload(kLineWordBreak, code) >> 4;
}

uint32_t wordBreakClass(uint32_t code)
{
    return payload(kLineWordBreak, code) & 0xF;
}

uint32_t bidiClass(uint32_t code)
{
    return payload(kBidiClass, code) & 0x7F;
}

uint32_t eastAsianWidth(uint32_t code)
{
    return payload(kEastAsianWidth, code) & 0xFF;
}

uint32_t joiningType(uint32_t code)
{
    return payload(kJoiningType, code) & 0x7F;
}

bool isWhiteSpace(uint32_t code)
{
    return (payload(kWhiteSpace, code) & 1) != 0;
}

bool isIgnorableFormat(uint32_t code)
{
    return (payload(kIgnorables, code) & 3) == 1;
}

bool isVariationSelector(uint32_t code)
{
    return (payload(kIgnorables, code) & 2) != 0;
}

uint32_t characterClass(uint32_t code)
{
    return payload(kCharacterClass, code);
}

uint32_t bidiMirror(uint32_t code)
{
    int64_t lo = 0, hi = int64_t(kMirrorPairCount) - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const uint32_t first = kMirrorPairs[mid];
        if (code == first)
            return first + 1;
        if (code == first + 1)
            return first;
        if (code < first)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    const uint32_t explicitPair = findPackedKey(kMirrorExplicit, kMirrorExplicitCount, 0xFFFF, code, 0);
    return explicitPair ? explicitPair >> 16 : code;
}

int32_t composeHangul(const uint32_t* codes, uint32_t count)
{
    auto inRange = [](uint32_t c, uint32_t first, uint32_t last) { return c >= first && c <= last; };
    if (count == 3 && inRange(codes[0], 0x1100, 0x1112) && inRange(codes[1], 0x1161, 0x1175) &&
        inRange(codes[2], 0x11A8, 0x11C2))
        return int32_t(kHangulFirst + ((codes[0] - 0x1100) * 21 + (codes[1] - 0x1161)) * 28 + (codes[2] - 0x11A7));
    if (count == 2 && inRange(codes[0], 0x1100, 0x1112) && inRange(codes[1], 0x1161, 0x1175))
        return int32_t(kHangulFirst + ((codes[0] - 0x1100) * 21 + (codes[1] - 0x1161)) * 28);
    if (count == 2 && isHangulSyllable(codes[0]) && (codes[0] - kHangulFirst) % 28 == 0 &&
        inRange(codes[1], 0x11A8, 0x11C2))
        return int32_t(codes[0] + (codes[1] - 0x11A7));
    return -1;
}

int32_t composeSequence(const uint32_t* codes, uint32_t count)
{
    uint32_t node = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t children = kCompositionTrie[node] >> 16;
        const uint32_t child = findPackedKey(kCompositionTrie + node + 1, children, 0xFFFF0000, codes[i] << 16, 0);
        if (!child || codes[i] > 0xFFFF)
            return composeHangul(codes, count);
        if (child & 0x8000) {
            node = child & 0x7FFF;
            continue;
        }
        return i + 1 == count ? int32_t(child & 0xFFFF) : composeHangul(codes, count);
    }
    const uint32_t composed = kCompositionTrie[node] & 0xFFFF;
    return count && composed != 0xFFFF ? int32_t(composed) : composeHangul(codes, count);
}

namespace {

enum CaseDirection { kUpper, kLower };

uint32_t mapCase(uint32_t code, uint32_t mask, uint32_t* out, CaseDirection direction)
{
    const uint32_t value = payload(kCase, code);
    const uint32_t kind = value >> 8;
    const uint32_t index = value & 0xFF;
    const bool upper = direction == kUpper;
    uint32_t mapped = code;
    switch (kind) {
    case 1:
        if (upper && code % 2 == 1)
            mapped = code - 1;
        else if (!upper && code % 2 == 0)
            mapped = code + 1;
        break;
    case 2:
        if (upper && code % 2 == 0)
            mapped = code - 1;
        else if (!upper && code % 2 == 1)
            mapped = code + 1;
        break;
    case 3:
        mapped = upper ? code - index : code + 2 - index;
        break;
    case 4:
        if (upper)
            mapped = uint32_t(int32_t(code) - kCaseDeltas[index]);
        break;
    case 5:
        if (!upper)
            mapped = uint32_t(int32_t(code) + kCaseDeltas[index]);
        break;
    case 6: {
        uint32_t entry = kCaseSpecials[index];
        if ((entry >> 28) & mask)
            entry = kCaseSpecials[index + 1];
        const uint32_t lowerCount = (entry >> 22) & 3;
        const uint32_t titleCount = (entry >> 24) & 3;
        const uint32_t upperCount = (entry >> 26) & 3;
        const uint32_t start = (entry & 0xFFFF) + (upper ? 0 : upperCount + titleCount);
        const uint32_t count = upper ? upperCount : lowerCount;
        if (count == 0)
            break;
        // Units are UTF-16: a surrogate pair is one code point.
        uint32_t written = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t unit = kCaseUnits[start + i];
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (kCaseUnits[start + i + 1] - 0xDC00);
                ++i;
            }
            out[written++] = unit;
        }
        return written;
    }
    default:
        break;
    }
    out[0] = mapped;
    return 1;
}

} // namespace

uint32_t toUpperFull(uint32_t code, uint32_t mask, uint32_t* out)
{
    return mapCase(code, mask, out, kUpper);
}

uint32_t toLowerFull(uint32_t code, uint32_t mask, uint32_t* out)
{
    return mapCase(code, mask, out, kLower);
}

} // namespace fonts
