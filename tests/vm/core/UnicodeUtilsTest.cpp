#include "vm/core/UnicodeUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {
std::vector<uint8_t> toUtf8(const std::u16string& units)
{
    int32_t count = vm::Utf16ToUtf8(units.data(), int32_t(units.size()), nullptr, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    EXPECT_EQ(vm::Utf16ToUtf8(units.data(), int32_t(units.size()), bytes.data(), count), count);
    return bytes;
}

std::u16string toUtf16(const std::vector<uint8_t>& bytes, bool strict, bool* failed = nullptr)
{
    int32_t count = vm::Utf8ToUtf16(bytes.data(), int32_t(bytes.size()), nullptr, 0, strict);
    if (failed)
        *failed = count < 0;
    if (count < 0)
        return u"";
    std::u16string units(size_t(count), u'\0');
    EXPECT_EQ(vm::Utf8ToUtf16(bytes.data(), int32_t(bytes.size()), units.data(), count, strict), count);
    return units;
}
} // namespace

TEST(UnicodeUtilsTest, RoundTripsIncludingSurrogatePairs)
{
    std::u16string text = u"a\u00e9\u4e2d\U0001F600z";
    std::vector<uint8_t> bytes = toUtf8(text);
    EXPECT_EQ(bytes.size(), 1u + 2 + 3 + 4 + 1);
    EXPECT_EQ(toUtf16(bytes, true), text);

    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        std::u16string units;
        for (int n = int(random() % 20); n > 0; --n) {
            uint32_t c = random() % 0x110000;
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            if (c >= 0x10000) {
                c -= 0x10000;
                units += char16_t(0xD800 + (c >> 10));
                units += char16_t(0xDC00 + (c & 0x3FF));
            } else {
                units += char16_t(c);
            }
        }
        ASSERT_EQ(toUtf16(toUtf8(units), true), units);
    }
}

TEST(UnicodeUtilsTest, LoneSurrogatesAndSmallOutputs)
{
    std::vector<uint8_t> expected = {0xEF, 0xBF, 0xBD, 'A'};
    EXPECT_EQ(toUtf8(std::u16string {char16_t(0xD800), u'A'}), expected);
    EXPECT_EQ(toUtf8(std::u16string {char16_t(0xDC00)}), (std::vector<uint8_t> {0xEF, 0xBF, 0xBD}));
    EXPECT_EQ(toUtf8(std::u16string {u'x', char16_t(0xDBFF)}).size(), 4u);

    char16_t pair[] = {0xD83D, 0xDE00};
    uint8_t small[3];
    EXPECT_EQ(vm::Utf16ToUtf8(pair, 2, small, 3), -1);
    uint8_t bytes[] = {0xF0, 0x9F, 0x98, 0x80};
    char16_t one[1];
    EXPECT_EQ(vm::Utf8ToUtf16(bytes, 4, one, 1, false), -1);
}

TEST(UnicodeUtilsTest, StrictAndLenientDecoding)
{
    bool failed = false;
    EXPECT_EQ(toUtf16({0xC3, 0x28}, false), (std::u16string {0xC3, 0x28}));
    toUtf16({0xC3, 0x28}, true, &failed);
    EXPECT_TRUE(failed);

    toUtf16({0xF4, 0x90, 0x80, 0x80}, true, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(toUtf16({0xF4, 0x90, 0x80, 0x80}, false), (std::u16string {0xF4, 0x90, 0x80, 0x80}));
    toUtf16({0xF0, 0x9F}, true, &failed);
    EXPECT_TRUE(failed);
    toUtf16({0xE0, 0x80, 0x80}, true, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(toUtf16({0x80, 'a'}, false), (std::u16string {0x80, u'a'}));
}

TEST(UnicodeUtilsTest, SingleSequences)
{
    uint32_t codePoint = 0;
    const uint8_t overlong[] = {0xE0, 0x80, 0x80};
    EXPECT_EQ(vm::Utf8DecodeOne(overlong, 3, codePoint, false), 0);
    const uint8_t euro[] = {0xE2, 0x82, 0xAC};
    EXPECT_EQ(vm::Utf8DecodeOne(euro, 3, codePoint, false), 3);
    EXPECT_EQ(codePoint, 0x20ACu);
    EXPECT_EQ(vm::Utf8DecodeOne(euro, 2, codePoint, false), 0);
    const uint8_t stray[] = {0x80};
    EXPECT_EQ(vm::Utf8DecodeOne(stray, 1, codePoint, false), 0);

    uint8_t out[6];
    for (uint32_t value : {0x41u, 0x7FFu, 0xFFFFu, 0x10FFFFu, 0x3FFFFFFu, 0x7FFFFFFFu}) {
        int32_t length = vm::Utf8EncodeOne(value, out);
        ASSERT_GT(length, 0);
        EXPECT_EQ(vm::Utf8DecodeOne(out, length, codePoint, length > 4), length);
        EXPECT_EQ(codePoint, value);
        if (length > 4) {
            EXPECT_EQ(vm::Utf8DecodeOne(out, length, codePoint, false), 0);
        }
    }
    EXPECT_EQ(vm::Utf8EncodeOne(0x80000000u, out), 0);
}
