#include "vm/core/String.h"
#include "vm/core/Utf16Buffer.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/Utf8IndexBuffer.h"

#include "support/TestCore.h"

#include <string>

using namespace vm;

namespace {
class Utf8BufferTest : public vmtest::CoreTest {};
} // namespace

TEST_F(Utf8BufferTest, CopiesBothWidths)
{
    String* ascii = core->newStringLatin1("plain");
    Utf8Buffer plain(ascii);
    EXPECT_STREQ(plain.c_str(), "plain");
    EXPECT_TRUE(ascii->isAscii());

    Utf8Buffer latin(core->newStringLatin1("caf\xe9"));
    EXPECT_STREQ(latin.c_str(), "caf\xc3\xa9");
    EXPECT_EQ(latin.length(), 5);

    const char16_t units[] = {u'x', 0x20AC, 0xD83D, 0xDE00};
    String* wide = core->newStringUTF16(units, 4);
    Utf8Buffer utf8(wide);
    EXPECT_STREQ(utf8.c_str(), "x\xe2\x82\xac\xf0\x9f\x98\x80");
    Utf16Buffer utf16(wide);
    EXPECT_EQ(std::u16string(utf16.units()), std::u16string(units, 4));

    Utf8Buffer none(nullptr);
    EXPECT_STREQ(none.c_str(), "");
    Utf16Buffer empty(core->emptyString());
    EXPECT_EQ(empty.length(), 0);
}

TEST_F(Utf8BufferTest, IndexesAndOffsets)
{
    const char16_t units[] = {u'a', 0xE9, u'b', 0xD83D, 0xDE00, u'c'};
    Utf8IndexBuffer buffer(core->newStringUTF16(units, 6));
    EXPECT_EQ(buffer.charToByteOffset(2), 3);
    EXPECT_EQ(buffer.charToByteOffset(5), 8);
    EXPECT_EQ(buffer.charToByteOffset(1), 1);
    EXPECT_EQ(buffer.byteToCharIndex(8), 5);
    EXPECT_EQ(buffer.byteToCharIndex(3), 2);
    EXPECT_EQ(buffer.charToByteOffset(99), 99);
    Utf8IndexBuffer ascii(core->newStringLatin1("abc"));
    EXPECT_EQ(ascii.charToByteOffset(2), 2);
}
