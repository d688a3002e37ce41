#include "net/text/Idn.h"

#include "tests/net/PythonOracle.h"

#include <gtest/gtest.h>

#include <sstream>

namespace net {
namespace {

struct Converted {
    int32_t result;
    int32_t error;
    std::string text;
};

Converted toAscii(const std::u16string& name)
{
    char output[1024];
    int32_t capacity = sizeof output;
    int32_t error = -1;
    int32_t result = idnToAscii(name.data(), int32_t(name.size()), output, &capacity, &error);
    return {result, error, result ? std::string() : std::string(output, size_t(capacity))};
}

std::u16string fromUtf8(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = uint8_t(text[i]);
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t value = length == 1 ? c : c & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k)
            value = value << 6 | (uint8_t(text[i + k]) & 0x3F);
        i += length;
        if (value >= 0x10000) {
            out += char16_t(0xD800 + ((value - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            out += char16_t(value);
        }
    }
    return out;
}

TEST(IdnTest, NamesConvertAsPythonsIdna2003Codec)
{
    // The RFC 3492 samples (7.1) and names that exercise mapping and normalisation.
    const std::string names[] = {
        "b\xC3\xBC" "cher",
        "B\xC3\x9C" "CHER.example",
        "\xED\x95\x9C",
        "\xD9\x84\xD9\x8A\xD9\x87\xD9\x85\xD8\xA7\xD8\xA8\xD8\xAA\xD9\x83\xD9\x84\xD9\x85\xD9\x88\xD8\xB4\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\x9F",
        "\xE4\xBB\x96\xE4\xBB\xAC\xE4\xB8\xBA\xE4\xBB\x80\xE4\xB9\x88\xE4\xB8\x8D\xE8\xAF\xB4\xE4\xB8\xAD\xE6\x96\x87",
        "Pro\xC4\x8Dprost\xC4\x9Bnemluv\xC3\xAD\xC4\x8D" "esky",
        "\xD7\x9C\xD7\x9E\xD7\x94\xD7\x94\xD7\x9D\xD7\xA4\xD7\xA9\xD7\x95\xD7\x98\xD7\x9C\xD7\x90\xD7\x9E\xD7\x93\xD7\x91\xD7\xA8\xD7\x99\xD7\x9D\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA",
        "\xE3\x81\xAA\xE3\x81\x9C\xE3\x81\xBF\xE3\x82\x93\xE3\x81\xAA\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x82\x92\xE8\xA9\xB1\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x8F\xE3\x82\x8C\xE3\x81\xAA\xE3\x81\x84\xE3\x81\xAE\xE3\x81\x8B",
        "\xD0\xBF\xD0\xBE\xD1\x87\xD0\xB5\xD0\xBC\xD1\x83\xD0\xB6\xD0\xB5\xD0\xBE\xD0\xBD\xD0\xB8\xD0\xBD\xD0\xB5\xD0\xB3\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x80\xD1\x8F\xD1\x82\xD0\xBF\xD0\xBE\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8",
        "Porqu\xC3\xA9nopuedensimplementehablarenEspa\xC3\xB1ol",
        "T\xE1\xBA\xA1isaoh\xE1\xBB\x8Dkh\xC3\xB4ngth\xE1\xBB\x83" "ch\xE1\xBB\x89n\xC3\xB3iti\xE1\xBA\xBFngVi\xE1\xBB\x87t",
        "3\xE5\xB9\xB4" "B\xE7\xB5\x84\xE9\x87\x91\xE5\x85\xAB\xE5\x85\x88\xE7\x94\x9F",
        "\xE3\x83\x91\xE3\x83\x95\xE3\x82\xA3\xE3\x83\xBC" "de\xE3\x83\xAB\xE3\x83\xB3\xE3\x83\x90",
        "stra\xC3\x9F" "e.de",
        "\xEF\xBC\xA1\xEF\xBC\xA2.test",
        "cafe\xCC\x81",
        "www.example.com",
    };
    std::vector<std::string> arguments;
    for (const std::string& name : names)
        arguments.push_back(testing::hexOf(name));
    std::string oracle = testing::pythonOutput(
        "import sys, encodings.idna as idna\n"
        "for h in sys.argv[1:]:\n"
        "    print(b\".\".join(idna.ToASCII(l) for l in bytes.fromhex(h).decode().split(\".\")).decode())",
        arguments);
    std::istringstream lines(oracle);
    for (const std::string& name : names) {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected)) << "python3 answered " << oracle;
        Converted converted = toAscii(fromUtf8(name));
        EXPECT_EQ(converted.result, 0) << name << " code " << converted.error;
        EXPECT_EQ(converted.text, expected) << name;
    }
    EXPECT_EQ(toAscii(u"b\u00FCcher").text, "xn--bcher-kva");
}

// Ideographs far apart, so each takes several Punycode digits.
std::u16string spreadIdeographs(int count)
{
    std::u16string out;
    for (int k = 0; k < count; ++k)
        out += char16_t(0x4E00 + k * 97);
    return out;
}

TEST(IdnTest, SeparatorsAndFailures)
{
    EXPECT_EQ(toAscii(spreadIdeographs(22)).text.size(), 63u);
    EXPECT_EQ(toAscii(u"a\u3002b\uFF0Ec\uFF61d").text, "a.b.c.d");
    EXPECT_EQ(toAscii(u"a..b.").text, "a..b.");
    struct Failure {
        std::u16string name;
        int32_t code;
    } failures[] = {
        {u"-a.test", idnHyphenEnd},
        {u"a-.test", idnHyphenEnd},
        {u"a b.test", idnNotStd3},
        {u"a_b", idnNotStd3},
        {std::u16string(1, char16_t(0xDC00)), idnUnpairedSurrogate},
        {std::u16string(u"\u00E9") + char16_t(0xD800), idnUnpairedSurrogate},
        {std::u16string(1025, u'a'), idnTooLong},
        {std::u16string(64, u'a'), idnBadLabelLength},
        {spreadIdeographs(23), idnBadLabelLength},
        // Nameprep maps each ligature to three letters: far beyond a label's room.
        {std::u16string(128, u'\uFB03'), idnBadLabelLength},
        {u"xn--b\u00FCcher", idnAlreadyEncoded},
        {u"\u00AD", idnMapsToNothing},
        {u"\u0627a\u0628", idnBidiMixed},
        {u"\u0627b\u00E9", idnBidiEnds},
        {u"\uE000\u00E9", idnProhibited},
        {u"", idnBadArgument},
    };
    for (const Failure& failure : failures) {
        Converted converted = toAscii(failure.name);
        EXPECT_EQ(converted.result, idnFailed);
        EXPECT_EQ(converted.error, failure.code) << testing::hexOf(std::string(reinterpret_cast<const char*>(failure.name.data()), failure.name.size() * 2));
    }
    char small[100];
    int32_t capacity = sizeof small;
    EXPECT_EQ(idnNameToAscii(u"a", 1, small, &capacity), idnTooLong);
}

} // namespace
} // namespace net
