// The JSON parser on its own: grammar, numbers, strings and the values it builds.

#include "json/JsonFixture.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/json/JsonParser.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/NumberParser.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "gc/ZeroCountTable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace jsontest {
namespace {

using vm::Atom;

vm::VMObject* objectOf(Atom atom)
{
    return static_cast<vm::VMObject*>(vm::atomPointer(atom));
}

TEST_F(JsonTest, MalformedTextRaisesSyntaxError)
{
    const char* const malformed[] = {
        "",         "   ",       "[1,]",      "{\"a\":1,}", "01x",        ".5",        "1.",        "1e",
        "-",        "+1",        "\"a\tb\"",  "1 \f",       "\f1",        "[1 2]",     "{\"a\" 1}", "{a:1}",
        "{1:1}",    "[1",        "{",         "\"abc",      "\"\\x\"",    "\"\\u12\"", "\"\\u12g4\"", "truex",
        "nul",      "True",      "[,1]",      "{,}",        "1 2",        "[]]",       "\"\\",      "\x80",
        "\"\x01\"", "{\"a\":}", "[1,,2]",    "-.5",        "1e+",        "'a'",       "nan",       "Infinity",
        // Escapes cut short: by the closing quote, by a control character, by the end of the text.
        "[\"\\u00\",1]", "\"a\\\x01\"", "[\"a\\", "\"ab\\\"",
        // After escapes that follow each other: a control character, the end of the text.
        "\"\\n\\t\x01\"", "[\"\\n\\t",
    };
    for (const char* text : malformed) {
        EXPECT_EQ(parseError(text), 1132) << "text: " << text;
        EXPECT_NE(lastMessage.find("1132"), std::string::npos) << text;
    }
}

TEST_F(JsonTest, WhitespaceAroundTokensIsSkipped)
{
    Atom value = parse("  [1, 2 ,3]  ");
    vm::ArrayObject* array = vm::ArrayObject::fromAtom(value);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->getLength(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(array->getUintProperty(i), vm::integerAtom(i + 1));
    EXPECT_EQ(stringify(parse("\r\n\t{ \"a\" :\n[ ] }\n")), "{\"a\":[]}");
}

TEST_F(JsonTest, NumbersFollowTheGrammarAndKeepTheirSign)
{
    EXPECT_EQ(parse("007"), vm::integerAtom(7));
    EXPECT_EQ(parse("1E+2"), vm::integerAtom(100));
    EXPECT_EQ(parse("-12"), vm::integerAtom(-12));
    Atom negativeZero = parse("-0");
    EXPECT_EQ(vm::atomKind(negativeZero), vm::kDoubleTag);
    EXPECT_TRUE(std::signbit(core->atomToNumber(negativeZero)));
    EXPECT_EQ(core->atomToNumber(parse("2.5e-3")), 2.5e-3);
    EXPECT_EQ(core->atomToNumber(parse("1.7976931348623157e308")), 1.7976931348623157e308);
    EXPECT_TRUE(std::isinf(core->atomToNumber(parse("1e400"))));
    // Integral values beyond 32 bits stay doubles.
    EXPECT_EQ(vm::atomKind(parse("4294967296")), vm::kDoubleTag);
    EXPECT_EQ(parse("2147483647"), vm::integerAtom(2147483647));
    EXPECT_EQ(parse("-2147483648"), vm::integerAtom(-2147483648LL));
    for (const char* text : {"2147483648", "-2147483649"}) {
        Atom value = parse(text);
        EXPECT_EQ(vm::atomKind(value), vm::kDoubleTag) << text;
        EXPECT_EQ(core->atomToNumber(value), std::strtod(text, nullptr)) << text;
    }
}

TEST_F(JsonTest, LiteralsNeedNoDelimiter)
{
    EXPECT_EQ(parse("true"), vm::kTrueAtom);
    EXPECT_EQ(parse("false"), vm::kFalseAtom);
    EXPECT_EQ(parse(" null "), vm::kNullObjectAtom);
    EXPECT_EQ(stringify(parse("[true,false,null]")), "[true,false,null]");
    EXPECT_EQ(stringify(parse("[true]")), "[true]");
}

TEST_F(JsonTest, StringEscapesAndUnicode)
{
    EXPECT_EQ(utf8(parse("\"\\u00e9\"")), utf8(parse("\"\xC3\xA9\"")));
    EXPECT_EQ(core->atomToString(parse("\"\\u00E9\""))->length(), 1);
    EXPECT_EQ(utf8(parse(R"("\"\\\/\b\f\n\r\t")")), "\"\\/\b\f\n\r\t");
    // A pair of escapes is one supplementary character; a lone surrogate is kept as it comes.
    vm::String* pair = core->atomToString(parse("\"\\ud83d\\ude00\""));
    ASSERT_EQ(pair->length(), 2);
    EXPECT_EQ(pair->charAt(0), 0xD83Du);
    EXPECT_EQ(pair->charAt(1), 0xDE00u);
    EXPECT_EQ(utf8(pair->toAtom()), "\xF0\x9F\x98\x80");
    vm::String* lone = core->atomToString(parse("\"a\\udc00b\""));
    ASSERT_EQ(lone->length(), 3);
    EXPECT_EQ(lone->charAt(1), 0xDC00u);
    // Raw text after non-ASCII text still decodes at the right places.
    vm::ArrayObject* mixed = vm::ArrayObject::fromAtom(parse("[\"\xE2\x82\xAC\", \"plain\", \"x\\ny\xF0\x9F\x98\x80z\"]"));
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(utf8(mixed->getUintProperty(0)), "\xE2\x82\xAC");
    EXPECT_EQ(utf8(mixed->getUintProperty(1)), "plain");
    EXPECT_EQ(utf8(mixed->getUintProperty(2)), "x\ny\xF0\x9F\x98\x80z");
    EXPECT_EQ(utf8(parse("\"\"")), "");
}

// Escaped text of a narrow source is decoded to 8 bits until a unit needs 16: the values and keys
// must be those of the wide decoding, whichever unit comes first.
TEST_F(JsonTest, EscapedTextKeepsItsUnitsAcrossTheSwitchToSixteenBits)
{
    struct Case {
        const char* json;
        std::string utf8;
        int32_t length;
        bool narrow;
    };
    const Case cases[] = {
        {"\"caf\\u00e9\\n\"", "caf\xC3\xA9\n", 5, true},
        {"\"\xC3\xA9\\t\\u00ff\"", "\xC3\xA9\t\xC3\xBF", 3, true},
        {"\"\\u00ff\\u0100x\"", "\xC3\xBF\xC4\x80x", 3, false},
        {"\"\xC3\xA9\\\"\\u20ac\\\\\"", "\xC3\xA9\"\xE2\x82\xAC\\", 4, false},
    };
    for (const Case& c : cases) {
        vm::String* value = core->atomToString(parse(c.json));
        EXPECT_EQ(value->length(), c.length) << c.json;
        EXPECT_EQ(value->is8Bit(), c.narrow) << c.json;
        EXPECT_EQ(utf8(value->toAtom()), c.utf8) << c.json;
    }
    vm::String* nul = core->atomToString(parse("\"a\\u0000b\""));
    ASSERT_EQ(nul->length(), 3);
    EXPECT_EQ(nul->charAt(1), 0u);
    vm::VMObject* object = objectOf(parse("{\"a\\u0062\": 1, \"ab\": 2, \"\\u0031\": \"one\", \"\\u00e9\": 3, \"\\u0100\": 4}"));
    EXPECT_EQ(object->getAtomProperty(core->internConstantString("ab")->toAtom()), vm::integerAtom(2));
    EXPECT_EQ(utf8(object->getUintProperty(1)), "one");
    EXPECT_EQ(object->getAtomProperty(core->internStringLatin1("\xE9")->toAtom()), vm::integerAtom(3));
    const char16_t wide[] = {0x100};
    EXPECT_EQ(object->getAtomProperty(core->internStringUTF16(wide, 1)->toAtom()), vm::integerAtom(4));
    int32_t names = 0;
    for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
        ++names;
    EXPECT_EQ(names, 4);
}

// A value with escapes is known again by its source text: the same text gives the same String,
// texts of the same length and hash set stay apart, and a key with the same text is still interned.
TEST_F(JsonTest, RepeatedEscapedValuesAreKnownByTheirSourceText)
{
    const std::string text = "[\"a\\nb\", \"a\\tb\", \"b\\na\", \"a\\nb\", \"a\\u000ab\", {\"a\\nb\": \"a\\nb\"}, \"a\\nb\"]";
    for (bool wideSource : {false, true}) {
        std::u16string units(text.begin(), text.end());
        vm::String* source = wideSource ? vm::String::createDynamic(core->collector(), units.data(),
                                                                    int32_t(units.size()), vm::String::k16, false, 0)
                                        : core->newStringLatin1(text.data(), int32_t(text.size()));
        vm::ArrayObject* array = vm::ArrayObject::fromAtom(vm::JsonParser(toplevel, source).parse());
        ASSERT_NE(array, nullptr);
        const char* const expected[] = {"a\nb", "a\tb", "b\na", "a\nb", "a\nb"};
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(utf8(array->getUintProperty(i)), expected[i]) << i << " " << wideSource;
        EXPECT_EQ(array->getUintProperty(3), array->getUintProperty(0)) << wideSource;
        EXPECT_EQ(array->getUintProperty(6), array->getUintProperty(0)) << wideSource;
        vm::VMObject* object = objectOf(array->getUintProperty(5));
        EXPECT_EQ(utf8(object->getAtomProperty(core->internStringLatin1("a\nb")->toAtom())), "a\nb") << wideSource;
    }
    EXPECT_EQ(parseError("[\"a\\n\", \"a\\x\"]"), 1132);
    EXPECT_EQ(parseError("[\"a\\n\", \"a\\n"), 1132);
    EXPECT_EQ(parseError("[\"a\\n\"] \"a\\n\""), 1132);
}

// Keys and short values seen before are known again, also when they share their first bytes, are
// eight bytes long or longer, or stand so near the end of the text that fewer than eight bytes follow.
TEST_F(JsonTest, RecentKeysAndValuesAreToldApartByEveryByte)
{
    const char* const names[] = {"a", "ab", "abcdefgh", "abcdefghi", "abcdefgx", "b", "abcdefghij"};
    std::string text = "[";
    for (int round = 0; round < 3; ++round) {
        text += "{";
        for (int i = 0; i < 7; ++i)
            text += std::string(i ? "," : "") + "\"" + names[i] + "\":\"" + names[6 - i] + "\"";
        text += "},";
    }
    text += "{\"z\":\"ab\",\"a\":\"a\"}]";
    vm::ArrayObject* array = vm::ArrayObject::fromAtom(parse(text.c_str()));
    ASSERT_NE(array, nullptr);
    for (uint32_t round = 0; round < 3; ++round) {
        vm::VMObject* object = objectOf(array->getUintProperty(round));
        for (int i = 0; i < 7; ++i) {
            Atom key = core->internStringLatin1(names[i])->toAtom();
            EXPECT_EQ(utf8(object->getAtomProperty(key)), names[6 - i]) << round << " " << names[i];
        }
    }
    vm::VMObject* last = objectOf(array->getUintProperty(3));
    EXPECT_EQ(utf8(last->getAtomProperty(core->internStringLatin1("z")->toAtom())), "ab");
    EXPECT_EQ(utf8(last->getAtomProperty(core->internStringLatin1("a")->toAtom())), "a");
}

TEST_F(JsonTest, AsciiStringsShareTheSourceText)
{
    vm::String* source = utf8String("[\"alpha\", \"beta\"]");
    vm::JsonParser parser(toplevel, source);
    vm::ArrayObject* array = vm::ArrayObject::fromAtom(parser.parse());
    vm::String* beta = core->atomToString(array->getUintProperty(1));
    EXPECT_TRUE(beta->equalsLatin1("beta"));
    EXPECT_EQ(beta->master(), source);
}

TEST_F(JsonTest, ObjectKeysAreInternedIndexesAndLaterDuplicatesWin)
{
    Atom value = parse("{\"a\": 1, \"b\": {\"c\": [true]}, \"a\": 2, \"7\": \"seven\", \"07\": 0, \"4294967295\": 1}");
    vm::VMObject* object = objectOf(value);
    EXPECT_EQ(object->getAtomProperty(core->internConstantString("a")->toAtom()), vm::integerAtom(2));
    EXPECT_EQ(utf8(object->getUintProperty(7)), "seven");
    EXPECT_TRUE(object->hasAtomProperty(core->internConstantString("07")->toAtom()));
    EXPECT_TRUE(object->hasAtomProperty(core->internConstantString("4294967295")->toAtom()));
    EXPECT_EQ(objectOf(value)->traits(), toplevel->objectClass()->instanceTraits());
    int32_t names = 0;
    for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i)) {
        Atom name = object->nextName(i);
        if (vm::atomKind(name) == vm::kStringTag) {
            EXPECT_TRUE(static_cast<vm::String*>(vm::atomPointer(name))->isInterned());
        }
        ++names;
    }
    EXPECT_EQ(names, 5);
}

// Members and elements enter their container in batches: long objects and arrays keep every
// value in order, a duplicate key far from its first use still wins, and index keys mix in.
TEST_F(JsonTest, LongObjectsAndArraysKeepEveryMember)
{
    std::string text = "{";
    for (int i = 0; i < 100; ++i)
        text += "\"k" + std::to_string(i) + "\":[" + std::to_string(i) + ",{\"n\":" + std::to_string(-i) + "}],";
    text += "\"k3\":\"last\",\"40\":40,\"list\":[";
    for (int i = 0; i < 70; ++i)
        text += std::to_string(i * 3) + (i < 69 ? "," : "");
    text += "]}";
    vm::VMObject* object = objectOf(parse(text.c_str()));
    auto get = [&](const char* name) { return object->getAtomProperty(core->internConstantString(name)->toAtom()); };
    EXPECT_EQ(utf8(get("k3")), "last");
    EXPECT_EQ(object->getUintProperty(40), vm::integerAtom(40));
    for (int i : {0, 31, 32, 33, 64, 99}) {
        std::string name = "k" + std::to_string(i);
        EXPECT_EQ(stringify(get(name.c_str())), "[" + std::to_string(i) + ",{\"n\":" + std::to_string(-i) + "}]") << name;
    }
    vm::ArrayObject* list = vm::ArrayObject::fromAtom(get("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getLength(), 70u);
    for (uint32_t i = 0; i < 70; ++i)
        EXPECT_EQ(list->getUintProperty(i), vm::integerAtom(int32_t(i * 3))) << i;
    int32_t names = 0;
    for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
        ++names;
    EXPECT_EQ(names, 102);
}

// A parsed tree is held by its containers' counts alone: each member of every batch and each
// element is counted once by its container, a duplicate keeping its last value, and all of them
// outlive a collection and a reap of the zero-count table.
TEST_F(JsonTest, ParsedMembersAreHeldByTheirContainersCounts)
{
    std::string text = "{\"a\":{\"gone\":\"x\\n\"},\"s\":\"p\\tq\",\"d\":0.125,\"3\":[\"r\\u00e9\",{\"t\":[]}],\"a\":[\"kept\\n\"]";
    for (int i = 0; i < 40; ++i)
        text += ",\"m" + std::to_string(i) + "\":\"v" + std::to_string(i) + "\\n\"";
    text += "}";
    // Outside marking, where tables and lists are filled without the barrier.
    collector->collect(true, true);
    Atom value = parse(text);
    vm::VMObject* object = objectOf(value);
    auto get = [&](const std::string& name) {
        return object->getAtomProperty(core->internStringLatin1(name.c_str())->toAtom());
    };
    auto counts = [](Atom member) { return static_cast<gc::RCObject*>(vm::atomPointer(member))->refCount(); };
    EXPECT_EQ(counts(get("a")), 1u);
    EXPECT_EQ(counts(get("s")), 1u);
    EXPECT_EQ(counts(object->getUintProperty(3)), 1u);
    for (uint32_t i : {0u, 1u})
        EXPECT_EQ(counts(vm::ArrayObject::fromAtom(object->getUintProperty(3))->getUintProperty(i)), 1u) << i;
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(counts(get("m" + std::to_string(i))), 1u) << i;
    collector->collect(true, true);
    collector->zeroCountTable().reap(true);
    EXPECT_EQ(stringify(get("a")), "[\"kept\\n\"]");
    EXPECT_EQ(utf8(get("s")), "p\tq");
    EXPECT_EQ(stringify(get("d")), "0.125");
    EXPECT_EQ(stringify(object->getUintProperty(3)), "[\"r\xC3\xA9\",{\"t\":[]}]");
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(utf8(get("m" + std::to_string(i))), "v" + std::to_string(i) + "\n") << i;
}

// The parser reads the source at its own width: Latin-1 bytes and UTF-16 units must give the same
// values, non-ASCII keys included.
TEST_F(JsonTest, SourcesOfEitherWidthParseAlike)
{
    const std::string texts[] = {
        "{\"caf\xE9\":\"\xE9t\xE9\",\"n\":[1,-0.5,\"a\\u00e9\\n\"],\"3\":{}}",
        "[\"\xFF\", {\"\xE9\\\"\":null}, true, 1e2, \"x\\\\y\"]",
    };
    for (const std::string& text : texts) {
        std::u16string units(text.begin(), text.end());
        for (char16_t& unit : units)
            unit = char16_t(uint8_t(unit));
        vm::String* narrow = core->newStringLatin1(text.data(), int32_t(text.size()));
        vm::String* wide = vm::String::createDynamic(core->collector(), units.data(), int32_t(units.size()),
                                                     vm::String::k16, false, 0);
        ASSERT_TRUE(narrow->is8Bit());
        ASSERT_FALSE(wide->is8Bit());
        std::string fromNarrow = stringify(vm::JsonParser(toplevel, narrow).parse());
        std::string fromWide = stringify(vm::JsonParser(toplevel, wide).parse());
        EXPECT_EQ(fromNarrow, fromWide) << text;
    }
    for (bool wideSource : {false, true}) {
        const std::string& text = texts[0];
        std::u16string units(text.begin(), text.end());
        for (char16_t& unit : units)
            unit = char16_t(uint8_t(unit));
        vm::String* source = wideSource ? vm::String::createDynamic(core->collector(), units.data(),
                                                                    int32_t(units.size()), vm::String::k16, false, 0)
                                        : core->newStringLatin1(text.data(), int32_t(text.size()));
        vm::VMObject* object = objectOf(vm::JsonParser(toplevel, source).parse());
        Atom value = object->getAtomProperty(core->internStringLatin1("caf\xE9")->toAtom());
        EXPECT_TRUE(core->atomToString(value)->equalsLatin1("\xE9t\xE9")) << wideSource;
        EXPECT_TRUE(object->hasUintProperty(3)) << wideSource;
    }
}

// The text is read as UTF-8, where a raw surrogate without its partner is U+FFFD; a raw pair stays
// one character and an escaped lone surrogate stays as it comes.
TEST_F(JsonTest, RawLoneSurrogatesReadAsReplacementCharacters)
{
    const struct
    {
        std::u16string text;
        std::u16string value;
    } cases[] = {
        {u"[\"\xD800\"]", u"\xFFFD"},
        {u"[\"a\xDC00" u"b\xD83D\"]", u"a\xFFFD" u"b\xFFFD"},
        {u"[\"\xD83D\xDE00\xDE00\xD83D\xDE00\"]", u"\xD83D\xDE00\xFFFD\xD83D\xDE00"},
        {u"[\"\\n\xD800\\ud800x\"]", u"\n\xFFFD\xD800x"},
        {u"{\"k\xDBFF\":[\"\xDBFF\"]}", u"\xFFFD"},
    };
    for (const auto& c : cases) {
        vm::String* source = vm::String::createDynamic(core->collector(), c.text.data(), int32_t(c.text.size()),
                                                       vm::String::k16, false, 0);
        Atom root = vm::JsonParser(toplevel, source).parse();
        vm::ArrayObject* array = vm::ArrayObject::fromAtom(root);
        if (!array) {
            const char16_t key[] = {u'k', 0xFFFD};
            Atom member = objectOf(root)->getAtomProperty(core->internStringUTF16(key, 2)->toAtom());
            array = vm::ArrayObject::fromAtom(member);
        }
        ASSERT_NE(array, nullptr);
        vm::String* value = core->atomToString(array->getUintProperty(0));
        std::u16string units;
        for (int32_t i = 0; i < value->length(); ++i)
            units.push_back(char16_t(value->charAt(i)));
        EXPECT_EQ(units, c.value) << utf8(value->toAtom());
    }
}

// Short decimals take a shortcut; it must land on the very double the full reader gives.
TEST_F(JsonTest, DecimalsAgreeWithTheFullReader)
{
    std::vector<std::string> texts = {"0.1", "0.3", "-0.0", "123456789012345", "1234567890123456", "999999999999999.9",
                                      "0.0000000000000000000001", "0.00000000000000000000001", "9007199254740993",
                                      "4.35", "5e-324", "0.1e1", "1.7976931348623157", "9007199254740992",
                                      "0.9007199254740992", "0.9007199254740993", "0.6215362367220223",
                                      "0.0000000000000000000009007199254740991", "1234567890123456789",
                                      "0000000000000000012.5", "-0.00000000000000000000000"};
    uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return state >> 33;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string digits(1 + next() % 20, '0');
        for (char& digit : digits)
            digit = char('0' + next() % 10);
        size_t point = next() % (digits.size() + 1);
        std::string text = (next() % 2 ? "-" : "") + digits.substr(0, point);
        if (point == 0)
            text += "0";
        if (point < digits.size())
            text += "." + digits.substr(point);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        double expected =
            vm::stringToNumber(vm::NumberText::latin1(text.data(), int32_t(text.size())), false);
        double parsed = core->atomToNumber(parse(text));
        EXPECT_EQ(std::memcmp(&parsed, &expected, sizeof(double)), 0) << text;
        // Digits read eight at a time must also stop where other text follows them.
        vm::ArrayObject* array = vm::ArrayObject::fromAtom(parse("[" + text + ",12345678]"));
        ASSERT_NE(array, nullptr) << text;
        double inArray = core->atomToNumber(array->getUintProperty(0));
        EXPECT_EQ(std::memcmp(&inArray, &expected, sizeof(double)), 0) << text;
    }
}

TEST_F(JsonTest, DeepNestingEndsInStackOverflow)
{
    core->setStackLimit(uintptr_t(__builtin_frame_address(0)) - (256u << 10));
    std::string deep(200000, '[');
    EXPECT_EQ(parseError(deep), 1023);
    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    EXPECT_EQ(parseError(objects), 1023);
    std::string fine = std::string(100, '[') + std::string(100, ']');
    EXPECT_EQ(parseError(fine), 0);
    core->setStackLimit(0);
}

} // namespace
} // namespace jsontest
