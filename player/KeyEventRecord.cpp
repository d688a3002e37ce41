#include "player/KeyEventRecord.h"

#include <array>

namespace player {

namespace {

std::int32_t specialKeyCode(std::int32_t kind)
{
    switch (kind) {
    case 1: return 37;
    case 2: return 39;
    case 3: return 36;
    case 4: return 35;
    case 5: return 45;
    case 6: return 46;
    case 7: return 12;
    case 8: return 8;
    case 13: return 13;
    case 14: return 38;
    case 15: return 40;
    case 16: return 33;
    case 17: return 34;
    case 18: return 9;
    case 19: return 27;
    case 22: return 19;
    case 23: return 20;
    case 24: return 144;
    case 25: return 145;
    case 32: return 32;
    case 56: return 91;
    case 57: return 92;
    case 58: return 93;
    case 101: return 16;
    case 102: return 17;
    case 103: return 15;
    case 104: return 18;
    default: break;
    }
    if (kind >= 41 && kind <= 55)
        return kind + 71;
    if (kind >= 59 && kind <= 90)
        return 0x1000000 + (kind - 59);
    return -1;
}

// Codes 33..126 of a US keyboard: letters by their upper-case code, shifted symbols by the
// code of their unshifted key.
constexpr std::array<std::uint8_t, 94> makeCharacterTable()
{
    std::array<std::uint8_t, 94> table{};
    auto set = [&table](char c, int code) { table[static_cast<unsigned char>(c) - 33] = static_cast<std::uint8_t>(code); };
    for (char c = 'A'; c <= 'Z'; ++c) {
        set(c, c);
        set(static_cast<char>(c + 32), c);
    }
    for (char c = '0'; c <= '9'; ++c)
        set(c, c);
    const char shiftedDigits[] = ")!@#$%^&*(";
    for (int digit = 0; digit < 10; ++digit)
        set(shiftedDigits[digit], '0' + digit);
    const struct {
        char plain, shifted;
        int code;
    } pairs[] = {{';', ':', 186}, {'=', '+', 187}, {',', '<', 188}, {'-', '_', 189}, {'.', '>', 190}, {'/', '?', 191},
                 {'`', '~', 192}, {'[', '{', 219}, {'\\', '|', 220}, {']', '}', 221}, {'\'', '"', 222}};
    for (const auto& pair : pairs) {
        set(pair.plain, pair.code);
        set(pair.shifted, pair.code);
    }
    return table;
}

constexpr auto kCharacterCodes = makeCharacterTable();

std::int32_t characterKeyCode(std::int32_t c, bool numpad)
{
    if (numpad) {
        if (c >= '0' && c <= '9')
            return 96 + (c - '0');
        if (c >= 42 && c <= 47)
            return 106 + (c - 42);
        return 0;
    }
    if (c >= 33 && c <= 126)
        return kCharacterCodes[c - 33];
    return c;
}

}  // namespace

KeyEventRecord::KeyEventRecord(std::int32_t keyOrChar, bool isSpecialKey, bool flag1, bool flag2, bool flag3,
                               bool flag4, bool isNumpad, std::uint64_t extraFlags)
    : keyOrChar(keyOrChar)
    , isSpecialKey(isSpecialKey)
    , flags{flag1, flag2, flag3, flag4}
    , isNumpad(isNumpad)
    , extraFlags{static_cast<std::uint8_t>(extraFlags), static_cast<std::uint8_t>(extraFlags >> 8),
                 static_cast<std::uint8_t>(extraFlags >> 32)}
{
}

std::int32_t keyCodeOf(KeyEventRecord& record)
{
    if (record.cachedKeyCode != -1)
        return record.cachedKeyCode;
    std::int32_t code = record.isSpecialKey ? specialKeyCode(record.keyOrChar)
                                            : characterKeyCode(record.keyOrChar, record.isNumpad);
    if (code != -1)
        record.cachedKeyCode = code;
    return code;
}

}  // namespace player
