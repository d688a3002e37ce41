#include "vm/core/String.h"
#include "vm/core/TextWriter.h"

#include "support/TestCore.h"

#include <string>

using namespace vm;

namespace {
class TextWriterTest : public vmtest::CoreTest {};

struct Capture : OutputStream {
    using OutputStream::write;
    void write(const char* text, size_t length) override { out.append(text, length); }
    std::string out;
};
} // namespace

TEST_F(TextWriterTest, WithoutSinkOrStreamNothingIsWritten)
{
    TextWriter writer;
    writer.writeCString("x").writeInt(5).writeDouble(1.5).writeString(nullptr).writeAtom(kTrueAtom);
    EXPECT_STREQ(writer.bufferedText(), "");
}

TEST_F(TextWriterTest, NumbersAndCharacters)
{
    Capture capture;
    TextWriter writer(&capture);
    writer.writeInt(-7).writeChar(' ').writeUint(4000000000u).writeChar(0).writeChar(' ');
    writer.writeInt64(INT64_MIN).writeChar(' ').writeHex(0xBEEF).writeChar(' ').writeHex64(0x1F);
    writer.writeChar(' ').writeHexByte(0xA).writeHex16(0x1234).writeChar(' ').writeDouble(0.5);
    writer.writeChar(' ').writeCodePoint(0x20AC);
    const char16_t pair[] = {0xD83D, 0xDE00};
    writer.writeUTF16(pair, 2);
    EXPECT_EQ(capture.out, "-7 4000000000 -9223372036854775808 BEEF 000000000000001F 0A1234 0.5 \xE2\x82\xAC"
                           "\xED\xA0\xBD\xED\xB8\x80");
}

TEST_F(TextWriterTest, FormattedTemplates)
{
    String* a1 = core->newStringLatin1("A");
    String* a2 = core->newStringLatin1("B");
    auto format = [&](const char* templ, String* x, String* y) {
        Capture capture;
        TextWriter writer(&capture);
        writer.writeFormatted(templ, x, y, nullptr);
        return capture.out;
    };
    EXPECT_EQ(format("a%2b", a1, nullptr), "ab");
    EXPECT_EQ(format("%%1", a1, a2), "1");
    EXPECT_EQ(format("x%1-%2-%3y", a1, a2), "xA-B-y");
    EXPECT_EQ(format("ends%", a1, a2), "ends");
    EXPECT_EQ(format("%q%1", a1, a2), "A");
}

TEST_F(TextWriterTest, AtomsAndStringsFromTheBuffer)
{
    TextWriter writer(core);
    writer.writeAtom(core->oneCharString('q')->toAtom()).writeChar(' ');
    writer.writeAtom(kNullObjectAtom).writeChar(' ').writeAtom(kUndefinedAtom).writeChar(' ');
    writer.writeAtom(integerAtom(int64_t(1) << 40)).writeChar(' ').writeAtom(core->allocDouble(2.5));
    writer.writeChar(' ').writeString(core->newStringLatin1("caf\xe9"));
    String* result = writer.toString();
    const char16_t expected[] = u"\"q\" null undefined 1099511627776 2.5 caf\u00e9";
    EXPECT_TRUE(result->equalsUTF16(expected, int32_t(std::char_traits<char16_t>::length(expected))));

    TextWriter large(core);
    for (int i = 0; i < 10000; ++i)
        large.writeCString("0123456789");
    EXPECT_EQ(large.toString()->length(), 100000);
}
