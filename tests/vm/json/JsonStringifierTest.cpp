// The JSON stringifier on its own: values, quoting, indentation, cycles, toJSON, replacers and
// property lists.

#include "json/JsonFixture.h"

#include "gc/GCRoot.h"
#include "gc/RCObject.h"
#include "gc/ZeroCountTable.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace jsontest {
namespace {

using vm::Atom;

vm::VMObject* objectOfAtom(Atom atom)
{
    return static_cast<vm::VMObject*>(vm::atomPointer(atom));
}

TEST_F(JsonTest, UnrepresentableValuesAreSkipped)
{
    vm::VMObject* f = function([](Atom, int32_t, Atom*) { return vm::kUndefinedAtom; });
    EXPECT_EQ(stringify(newArray({vm::kUndefinedAtom, f->toAtom(), vm::integerAtom(1)})->toAtom()), "[null,null,1]");
    vm::VMObject* onlyFunction = newObject();
    put(onlyFunction, "f", f->toAtom());
    EXPECT_EQ(stringify(onlyFunction->toAtom()), "{}");
    EXPECT_EQ(stringify(onlyFunction->toAtom(), nullptr, nullptr, "  "), "{}");
    vm::VMObject* mixed = newObject();
    put(mixed, "u", vm::kUndefinedAtom);
    put(mixed, "b", vm::integerAtom(1));
    put(mixed, "f", f->toAtom());
    EXPECT_EQ(stringify(mixed->toAtom()), "{\"b\":1}");
    EXPECT_EQ(stringify(vm::kUndefinedAtom), "<null>");
    EXPECT_EQ(stringify(f->toAtom()), "<null>");
    EXPECT_EQ(stringify(core->publicNamespace() ? (Atom(core->publicNamespace()) | vm::kNamespaceTag) : vm::kUndefinedAtom),
              "<null>");
    EXPECT_EQ(stringify(vm::kNullObjectAtom), "null");
    EXPECT_EQ(stringify(vm::kTrueAtom), "true");
    EXPECT_EQ(stringify(newArray()->toAtom(), nullptr, nullptr, "  "), "[]");
}

TEST_F(JsonTest, NumbersAreWrittenAsTheirStringForm)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {-2147483648.0, "-2147483648"},
        {4294967296.0, "4294967296"},
        {1e21, "1e+21"},
        {1.25e-7, "1.25e-7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringify(number(c.value)), c.text) << c.value;
    for (double value : {0.1 + 0.2, 1.0 / 3.0, 123456789.125, 5e-324})
        EXPECT_EQ(stringify(number(value)), utf8(core->doubleToString(value)->toAtom()));
}

TEST_F(JsonTest, StringsAreQuotedWithMinimalEscapes)
{
    struct Case {
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        {"\x01", "\"\\u0001\""},
        {"\x1f", "\"\\u001f\""},
        {"a/b\x7f", "\"a/b\x7f\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"", "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringify(utf8String(c.text)->toAtom()), c.json) << c.text;
    // Text that does not fit 8 bits, with control characters inside.
    const char16_t wide[] = {u'\u4e2d', u'\n', u'\x02', u'"'};
    EXPECT_EQ(stringify(core->newStringUTF16(wide, 4)->toAtom()), "\"\xE4\xB8\xAD\\n\\u0002\\\"\"");
    // An unpaired surrogate has no UTF-8 form of its own.
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b'};
    EXPECT_EQ(stringify(core->newStringUTF16(lone, 3)->toAtom()), "\"a\xEF\xBF\xBD" "b\"");
}

// 8-bit text is scanned eight bytes at a time and its last few bytes as one word: a byte to escape
// or to widen to UTF-8 is found at every offset of a word, in a text of every length up to eight
// and in every length of tail after the last whole word.
TEST_F(JsonTest, Latin1TextIsQuotedAtEveryOffset)
{
    struct Special {
        char byte;
        const char* json;
    };
    const Special specials[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\x1f', "\\u001f"}, {'\n', "\\n"},
                                {'\x80', "\xC2\x80"}, {'\xE9', "\xC3\xA9"}, {'\xFF', "\xC3\xBF"}};
    for (const Special& special : specials) {
        for (size_t length = 1; length <= 24; ++length) {
            for (size_t offset = 0; offset < length; ++offset) {
                std::string text(length, 'a');
                text[offset] = special.byte;
                vm::String* latin1 = core->newStringLatin1(text.data(), int32_t(text.size()));
                ASSERT_TRUE(latin1->is8Bit());
                std::string expected = "\"" + text.substr(0, offset) + special.json + text.substr(offset + 1) + "\"";
                EXPECT_EQ(stringify(latin1->toAtom()), expected)
                    << int(uint8_t(special.byte)) << " at " << offset << " of " << length;
            }
        }
    }
    // Bytes just outside the special ranges stay as they are; 0x7F is not widened.
    const std::string plain = " !#[]^_`{|}~\x7f" "0123456789";
    EXPECT_EQ(stringify(core->newStringLatin1(plain.data(), int32_t(plain.size()))->toAtom()), "\"" + plain + "\"");
}

// Text over several output chunks comes back whole, whether it is all ASCII or holds a
// non-ASCII letter only in a later chunk, and whether it is written in long pieces or in short ones
// that meet the chunks' ends at every offset (over 200 KB: growing chunks up to the largest).
TEST_F(JsonTest, LongOutputKeepsItsTextInEveryChunk)
{
    const std::string plain(5000, 'a');
    std::string shortPieces = "[";
    for (int i = 0; i < 20000; ++i)
        shortPieces += (i ? ",\"" : "\"") + std::string(size_t(1 + i % 13), char('a' + i % 26)) + "\"";
    for (const std::string tail : {"", "\xC3\xA9"}) {
        std::string text = "[\"" + plain + "\",\"" + plain + tail + "\"]";
        EXPECT_EQ(stringify(parse(text)), text);
        text = shortPieces + ",\"" + tail + "\"]";
        EXPECT_EQ(stringify(parse(text)), text);
    }
}

// Chunks of one text serve the next: texts that outgrow, and then fall short of, what is kept
// between calls come back whole one after another, each in chunks another left behind.
TEST_F(JsonTest, OutputChunksServeTextAfterText)
{
    for (size_t length : {size_t(1500000), size_t(3000), size_t(70000), size_t(1500000), size_t(10)}) {
        const std::string text = "\"" + std::string(length, char('a' + length % 26)) + "\"";
        EXPECT_EQ(stringify(parse(text)), text) << length;
    }
}

// A key's quoted text is made once per stringify and then copied: keys to escape, to widen to
// UTF-8, too long to keep, in 16 bits, of index form, and more of them than are kept, come out
// alike every time, with and without an indentation.
TEST_F(JsonTest, RepeatedKeysAreQuotedAlikeEveryTime)
{
    std::string quotes;
    for (int i = 0; i < 10; ++i)
        quotes += "\\\"";
    const std::string keys[] = {"id", "a\\\"b", "caf\xC3\xA9", quotes, std::string(30, 'q'), std::string(40, 'k'),
                                "\xE4\xB8\xAD", "7"};
    std::string text;
    std::string indented;
    auto member = [&](const std::string& key, int value) {
        text += std::string(text.empty() ? "[" : ",") + "{\"" + key + "\":" + std::to_string(value) + "}";
        indented += std::string(indented.empty() ? "[" : ",") + "\n {\n  \"" + key + "\": " + std::to_string(value) + "\n }";
    };
    for (int round = 0; round < 3; ++round) {
        for (const std::string& key : keys)
            member(key, round);
        for (int i = 0; i < 100; ++i)
            member("k" + std::to_string(i), i);
    }
    text += "]";
    indented += "\n]";
    Atom parsed = parse(text);
    EXPECT_EQ(stringify(parsed), text);
    EXPECT_EQ(stringify(parsed, nullptr, nullptr, " "), indented);
}

// Interned texts share the keys' cache of quoted forms: a value written many times, and the same
// String written as a key and as a value, keep their own quoting, escapes, length and colon.
TEST_F(JsonTest, InternedTextsAreQuotedAlikeAsValuesAndKeys)
{
    const std::string texts[] = {"", "a", "c\n\"q\"", "\x01", "caf\xC3\xA9", "\xE4\xB8\xAD", std::string(21, 'v'),
                                 std::string(22, 'w'), std::string(40, 'x')};
    const std::string quoted[] = {"\"\"", "\"a\"", "\"c\\n\\\"q\\\"\"", "\"\\u0001\"", "\"caf\xC3\xA9\"", "\"\xE4\xB8\xAD\"",
                                  "\"" + std::string(21, 'v') + "\"", "\"" + std::string(22, 'w') + "\"",
                                  "\"" + std::string(40, 'x') + "\""};
    // The values go into the array as they are made: a list of atoms outside the heap would not keep
    // them alive.
    vm::ArrayObject* array = newArray();
    std::string expected;
    std::string indented;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < std::size(texts); ++i) {
            vm::String* text = core->internString(utf8String(texts[i]));
            vm::VMObject* member = newObject();
            member->setAtomProperty(text->toAtom(), text->toAtom());
            array->setUintProperty(array->getLength(), text->toAtom());
            array->setUintProperty(array->getLength(), member->toAtom());
            expected += std::string(expected.empty() ? "[" : ",") + quoted[i] + ",{" + quoted[i] + ":" + quoted[i] + "}";
            indented += std::string(indented.empty() ? "[" : ",") + "\n " + quoted[i] + ",\n {\n  " + quoted[i] + ": " +
                        quoted[i] + "\n }";
        }
    }
    EXPECT_EQ(stringify(array->toAtom()), expected + "]");
    EXPECT_EQ(stringify(array->toAtom(), nullptr, nullptr, " "), indented + "\n]");
}

TEST_F(JsonTest, GapIndentsMembersOnTheirOwnLines)
{
    vm::VMObject* object = newObject();
    put(object, "a", newArray({vm::integerAtom(1), vm::integerAtom(2)})->toAtom());
    put(object, "b", newObject()->toAtom());
    std::string text = stringify(object->toAtom(), nullptr, nullptr, "  ");
    const std::string aFirst = "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}";
    const std::string bFirst = "{\n  \"b\": {},\n  \"a\": [\n    1,\n    2\n  ]\n}";
    EXPECT_TRUE(text == aFirst || text == bFirst) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    EXPECT_EQ(stringify(newArray({newArray({vm::integerAtom(1)})->toAtom()})->toAtom(), nullptr, nullptr, "\t"),
              "[\n\t[\n\t\t1\n\t]\n]");
    // Skipped members leave no separator behind in either form.
    vm::VMObject* skips = newObject();
    put(skips, "u", vm::kUndefinedAtom);
    put(skips, "v", vm::integerAtom(1));
    EXPECT_EQ(stringify(skips->toAtom(), nullptr, nullptr, "--"), "{\n--\"v\": 1\n}");
}

TEST_F(JsonTest, VectorsAreWrittenAsArrays)
{
    constexpr int32_t kVectorInt = 12;
    constexpr int32_t kVectorDouble = 14;
    auto* ints = static_cast<vm::TypedVectorClass*>(toplevel->getClass(kVectorInt))->newVector(3);
    ints->setUintProperty(0, vm::integerAtom(-5));
    ints->setUintProperty(2, vm::integerAtom(7));
    EXPECT_EQ(stringify(ints->toAtom()), "[-5,0,7]");
    auto* doubles = static_cast<vm::TypedVectorClass*>(toplevel->getClass(kVectorDouble))->newVector(2);
    doubles->setUintProperty(0, number(0.5));
    doubles->setUintProperty(1, number(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(stringify(newArray({doubles->toAtom()})->toAtom(), nullptr, nullptr, " "), "[\n [\n  0.5,\n  null\n ]\n]");
    EXPECT_EQ(stringify(static_cast<vm::TypedVectorClass*>(toplevel->getClass(kVectorInt))->newVector(0)->toAtom()),
              "[]");
}

TEST_F(JsonTest, CyclesRaiseTypeErrorButRepeatsAreWritten)
{
    vm::VMObject* object = newObject();
    put(object, "self", object->toAtom());
    EXPECT_EQ(errorOf([&] { stringify(object->toAtom()); }), 1129);
    vm::ArrayObject* array = newArray();
    Atom arrayAtom = array->toAtom();
    array->push(&arrayAtom, 1);
    EXPECT_EQ(errorOf([&] { stringify(newArray({vm::integerAtom(1), arrayAtom})->toAtom(), nullptr, nullptr, " "); }),
              1129);
    vm::VMObject* shared = newObject();
    put(shared, "n", vm::integerAtom(1));
    EXPECT_EQ(stringify(newArray({shared->toAtom(), shared->toAtom()})->toAtom()), "[{\"n\":1},{\"n\":1}]");

    // Containers nested deeper than the writer scans linearly: a cycle back to a shallow or a deep
    // one is found, and a container met again after its own end is written again.
    for (int target : {0, 10, 40, 59}) {
        // The outermost array, on the stack, keeps the chain alive.
        vm::ArrayObject* outermost = newArray();
        std::vector<vm::ArrayObject*> chain {outermost};
        for (int depth = 1; depth < 60; ++depth) {
            chain.push_back(newArray());
            Atom inner = chain.back()->toAtom();
            chain[size_t(depth - 1)]->push(&inner, 1);
        }
        Atom back = chain[size_t(target)]->toAtom();
        chain.back()->push(&back, 1);
        EXPECT_EQ(errorOf([&] { stringify(outermost->toAtom()); }), 1129) << "back to depth " << target;
    }
    vm::ArrayObject* deep = newArray();
    vm::ArrayObject* outer = deep;
    for (int depth = 1; depth < 50; ++depth)
        outer = newArray({outer->toAtom()});
    std::string nested = std::string(50, '[') + std::string(50, ']');
    EXPECT_EQ(stringify(newArray({outer->toAtom(), outer->toAtom()})->toAtom()), "[" + nested + "," + nested + "]");
}

TEST_F(JsonTest, ToJsonReplacesTheValueAndSeesItsKey)
{
    std::vector<std::string> keys;
    vm::VMObject* toJson = function([&](Atom self, int32_t argc, Atom* args) {
        EXPECT_EQ(argc, 1);
        keys.push_back(utf8(args[0]));
        return objectOfAtom(self)->getAtomProperty(core->internConstantString("v")->toAtom());
    });
    auto dated = [&](Atom v) {
        vm::VMObject* object = newObject();
        put(object, "toJSON", toJson->toAtom());
        put(object, "v", v);
        return object->toAtom();
    };
    vm::VMObject* holder = newObject();
    put(holder, "k", dated(utf8String("x")->toAtom()));
    Atom root = newArray({dated(vm::integerAtom(5)), holder->toAtom()})->toAtom();
    EXPECT_EQ(stringify(root), "[5,{\"k\":\"x\"}]");
    EXPECT_EQ(keys, (std::vector<std::string> {"0", "k"}));
    keys.clear();
    EXPECT_EQ(stringify(dated(vm::kUndefinedAtom)), "<null>");
    EXPECT_EQ(keys, std::vector<std::string> {""});
    // Found on the prototype chain of primitives too.
    Atom text = utf8String("s")->toAtom();
    vm::VMObject* prototype = toplevel->prototypeOfAtom(text);
    put(prototype, "toJSON", function([](Atom, int32_t, Atom*) { return vm::integerAtom(0); })->toAtom());
    EXPECT_EQ(stringify(newArray({text, vm::kTrueAtom, vm::kNullObjectAtom})->toAtom()), "[0,true,null]");
    prototype->deleteAtomProperty(core->internConstantString("toJSON")->toAtom());
    // A toJSON that is not a function is an ordinary member.
    vm::VMObject* plain = newObject();
    put(plain, "toJSON", vm::integerAtom(3));
    EXPECT_EQ(stringify(plain->toAtom()), "{\"toJSON\":3}");
}

// What the writer learnt about toJSON holds only until script runs: a toJSON or a replacer that adds
// one to a prototype is seen by every later value of that kind.
TEST_F(JsonTest, ToJsonAddedWhileWritingIsSeenByLaterValues)
{
    Atom text = utf8String("s")->toAtom();
    vm::VMObject* stringPrototype = toplevel->prototypeOfAtom(text);
    vm::VMObject* objectPrototype = toplevel->objectClass()->prototype();
    Atom toJsonName = core->internConstantString("toJSON")->toAtom();
    auto answering = [&](const char* answer) {
        return function([this, answer](Atom, int32_t, Atom*) { return utf8String(answer)->toAtom(); })->toAtom();
    };
    auto member = [&](Atom value) {
        vm::VMObject* object = newObject();
        put(object, "b", value);
        return object->toAtom();
    };
    auto forget = [&] {
        stringPrototype->deleteAtomProperty(toJsonName);
        objectPrototype->deleteAtomProperty(toJsonName);
    };
    vm::VMObject* trigger = newObject();
    put(trigger, "toJSON", function([&](Atom, int32_t, Atom*) {
                               stringPrototype->setAtomProperty(toJsonName, answering("S"));
                               objectPrototype->setAtomProperty(toJsonName, answering("O"));
                               return vm::integerAtom(1);
                           })->toAtom());
    Atom values = newArray({text, member(text), trigger->toAtom(), text, member(text)})->toAtom();
    EXPECT_EQ(stringify(values), "[\"s\",{\"b\":\"s\"},1,\"S\",\"O\"]");
    forget();

    // Integers and doubles share a prototype but are learnt kind by kind: both see a toJSON added
    // after each was written once.
    vm::VMObject* numberPrototype = toplevel->prototypeOfAtom(vm::integerAtom(1));
    Atom half = core->doubleToAtom(0.5);
    vm::VMObject* numberTrigger = newObject();
    put(numberTrigger, "toJSON", function([&](Atom, int32_t, Atom*) {
                                     numberPrototype->setAtomProperty(toJsonName, answering("N"));
                                     return vm::integerAtom(1);
                                 })->toAtom());
    values = newArray({vm::integerAtom(7), half, vm::integerAtom(8), half, numberTrigger->toAtom(), vm::integerAtom(9),
                       half})
                 ->toAtom();
    EXPECT_EQ(stringify(values), "[7,0.5,8,0.5,1,\"N\",\"N\"]");
    numberPrototype->deleteAtomProperty(toJsonName);

    vm::VMObject* replacer = function([&](Atom, int32_t, Atom* args) {
        if (utf8(args[0]) == "1")
            stringPrototype->setAtomProperty(toJsonName, answering("S"));
        return args[1];
    });
    EXPECT_EQ(stringify(newArray({text, text, text})->toAtom(), nullptr, replacer), "[\"s\",\"s\",\"S\"]");
    forget();

    // A toJSON that is deleted again is no longer called.
    vm::VMObject* remover = newObject();
    put(remover, "toJSON", function([&](Atom, int32_t, Atom*) {
                               forget();
                               return vm::integerAtom(2);
                           })->toAtom());
    stringPrototype->setAtomProperty(toJsonName, answering("S"));
    EXPECT_EQ(stringify(newArray({text, remover->toAtom(), text})->toAtom()), "[\"S\",2,\"s\"]");
    forget();
}

// Members are written in the object's enumeration order, also when a toJSON of a member changes the
// object being written: the walk goes on from where it stands, as enumeration does.
TEST_F(JsonTest, MembersChangedWhileWrittenFollowEnumeration)
{
    // Slot order follows the key atoms, so both rounds must meet the same interned names: a root keeps
    // them from being collected and interned afresh elsewhere between the rounds.
    std::array<Atom, 11> names{};
    gc::GCRoot keep(collector, names.data(), sizeof(names));
    for (int i = 0; i < 11; ++i) {
        std::string text = i < 8 ? "m" + std::to_string(i) : "late" + std::to_string(i - 8);
        names[i] = core->internString(utf8String(text))->toAtom();
    }
    std::vector<std::string> texts;
    for (bool plain : {true, false}) {
        Atom bag = construct("Bag", {});
        vm::VMObject* object = plain ? newObject() : objectOfAtom(bag);
        vm::VMObject* grower = newObject();
        put(grower, "toJSON", function([&, object](Atom, int32_t, Atom*) {
                                  for (int i = 0; i < 8; ++i) {
                                      if (i != 2)
                                          object->deleteAtomProperty(names[i]);
                                  }
                                  for (int i = 0; i < 3; ++i)
                                      object->setAtomProperty(names[8 + i], vm::integerAtom(i));
                                  return vm::kTrueAtom;
                              })->toAtom());
        for (int i = 0; i < 8; ++i)
            object->setAtomProperty(names[i], i == 2 ? grower->toAtom() : vm::integerAtom(i));
        object->setUintProperty(3, vm::kNullObjectAtom);
        std::string text = stringify(object->toAtom());
        // The Bag's declared member comes first.
        const std::string declared = "\"k\":null,";
        if (!plain && text.compare(1, declared.size(), declared) == 0)
            text.erase(1, declared.size());
        texts.push_back(text);
    }
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(texts[0].rfind("{\"3\":null,", 0), 0u) << texts[0];
}

TEST_F(JsonTest, ExceptionsOfCalledFunctionsPassOnUnchanged)
{
    Atom thrown = utf8String("boom")->toAtom();
    vm::VMObject* thrower = function([&](Atom, int32_t, Atom*) -> Atom { core->throwAtom(thrown); });
    vm::VMObject* object = newObject();
    put(object, "a", vm::integerAtom(1));
    put(object, "toJSON", thrower->toAtom());
    Atom big = newArray({utf8String(std::string(10000, 'x'))->toAtom(), object->toAtom()})->toAtom();
    EXPECT_EQ(errorOf([&] { stringify(big); }), -1);
    EXPECT_EQ(thrownValue(), thrown);
    EXPECT_EQ(errorOf([&] { stringify(vm::integerAtom(1), nullptr, thrower); }), -1);
    EXPECT_EQ(thrownValue(), thrown);
    vm::VMObject* raiser = function([&](Atom, int32_t, Atom*) -> Atom { toplevel->throwRangeError(1125); });
    EXPECT_EQ(errorOf([&] { stringify(newArray({vm::integerAtom(1)})->toAtom(), nullptr, raiser); }), 1125);
}

TEST_F(JsonTest, ReplacerFunctionSeesHolderKeyAndValue)
{
    std::vector<std::string> calls;
    Atom rootHolder = vm::kUndefinedAtom;
    vm::VMObject* replacer = function([&](Atom self, int32_t argc, Atom* args) -> Atom {
        EXPECT_EQ(argc, 2);
        std::string key = utf8(args[0]);
        calls.push_back(key);
        if (key.empty()) {
            rootHolder = self;
            EXPECT_EQ(objectOfAtom(self)->getAtomProperty(core->emptyString()->toAtom()), args[1]);
        }
        if (key == "drop")
            return vm::kUndefinedAtom;
        if (vm::atomIsInteger(args[1]))
            return vm::integerAtom(vm::atomIntegerValue(args[1]) * 10);
        return args[1];
    });
    vm::VMObject* object = newObject();
    put(object, "drop", vm::integerAtom(1));
    put(object, "keep", newArray({vm::integerAtom(2), vm::integerAtom(3)})->toAtom());
    EXPECT_EQ(stringify(object->toAtom(), nullptr, replacer), "{\"keep\":[20,30]}");
    EXPECT_EQ(calls.front(), "");
    EXPECT_EQ(std::set<std::string>(calls.begin(), calls.end()), (std::set<std::string> {"", "drop", "keep", "0", "1"}));
    EXPECT_NE(rootHolder, object->toAtom());
}

// Members added or deleted while the object is written do not upset the enumeration.
TEST_F(JsonTest, ReplacerMayChangeTheObjectBeingWritten)
{
    auto name = [&](const std::string& text) { return core->internString(utf8String(text))->toAtom(); };
    vm::VMObject* object = newObject();
    for (int i = 0; i < 4; ++i)
        object->setAtomProperty(name("m" + std::to_string(i)), vm::integerAtom(i));
    int calls = 0;
    vm::VMObject* replacer = function([&](Atom self, int32_t, Atom* args) -> Atom {
        if (self == object->toAtom() && ++calls == 1) {
            for (int i = 0; i < 200; ++i)
                object->setAtomProperty(name("added" + std::to_string(i)), vm::integerAtom(i));
            for (int i = 0; i < 4; ++i)
                object->deleteAtomProperty(name("m" + std::to_string(i)));
        }
        return args[1];
    });
    std::string text = stringify(object->toAtom(), nullptr, replacer);
    EXPECT_EQ(parseError(text), 0) << text;
}

// A plain object's members are read straight from its table, an instance of a dynamic class through
// the property protocol: both write the same members in the same order, skipping hidden and deleted
// ones, keeping integer keys, and an empty object stays "{}".
TEST_F(JsonTest, PlainObjectsWriteTheirMembersAsClassInstancesDo)
{
    Atom hidden = core->internConstantString("hidden")->toAtom();
    Atom gone = core->internConstantString("gone")->toAtom();
    Atom bag = construct("Bag", {});
    set(bag, "k", vm::integerAtom(1));
    std::vector<std::string> texts;
    for (vm::VMObject* object : {newObject(), objectOfAtom(bag)}) {
        put(object, "a", vm::integerAtom(1));
        object->setAtomProperty(hidden, vm::kTrueAtom);
        object->setAtomPropertyIsEnumerable(hidden, false);
        object->setAtomProperty(gone, vm::kFalseAtom);
        object->setUintProperty(7, utf8String("seven")->toAtom());
        put(object, "s", utf8String("caf\xC3\xA9 \"q\"\n")->toAtom());
        put(object, "n", number(0.5));
        put(object, "empty", newObject()->toAtom());
        object->deleteAtomProperty(gone);
        texts.push_back(stringify(object->toAtom()) + stringify(object->toAtom(), nullptr, nullptr, "  "));
    }
    const std::string declared = "\"k\":1,";
    ASSERT_EQ(texts[1].find(declared), 1u) << texts[1];
    texts[1].erase(1, declared.size());
    const std::string indented = "\"k\": 1,\n  ";
    size_t second = texts[1].find(indented);
    ASSERT_NE(second, std::string::npos) << texts[1];
    texts[1].erase(second, indented.size());
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(texts[0].find("hidden"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].find("gone"), std::string::npos) << texts[0];
    vm::VMObject* back = objectOfAtom(parse(texts[0].substr(0, texts[0].find("}{") + 1)));
    EXPECT_EQ(utf8(back->getUintProperty(7)), "seven");
    EXPECT_EQ(utf8(back->getAtomProperty(core->internConstantString("s")->toAtom())), "caf\xC3\xA9 \"q\"\n");
    EXPECT_NE(texts[0].find("\"empty\": {}"), std::string::npos) << texts[0];
}

TEST_F(JsonTest, PropertyListChoosesObjectMembersInOrder)
{
    vm::VMObject* object = newObject();
    put(object, "a", vm::integerAtom(1));
    put(object, "b", vm::integerAtom(2));
    object->setUintProperty(1, utf8String("one")->toAtom());
    vm::VMObject* inner = newObject();
    put(inner, "a", newArray({vm::integerAtom(7)})->toAtom());
    put(inner, "c", vm::integerAtom(3));
    put(object, "c", inner->toAtom());
    vm::ArrayObject* list = newArray({core->internConstantString("c")->toAtom(), core->internConstantString("1")->toAtom(),
                                      core->internConstantString("a")->toAtom(), core->internConstantString("zz")->toAtom()});
    EXPECT_EQ(stringify(object->toAtom(), list), "{\"c\":{\"c\":3,\"a\":[7]},\"1\":\"one\",\"a\":1}");
}

TEST_F(JsonTest, SealedInstancesWriteReadableDeclaredMembers)
{
    Atom point = construct("Point", {number(3), number(4)});
    std::string text = stringify(point);
    vm::VMObject* back = objectOfAtom(parse(text));
    std::set<std::string> names;
    for (int32_t i = back->nextNameIndex(0); i > 0; i = back->nextNameIndex(i))
        names.insert(utf8(back->nextName(i)));
    // scale is write-only.
    EXPECT_EQ(names, (std::set<std::string> {"x", "y", "hits", "label", "tag", "sum", "hitCount", "name"})) << text;
    EXPECT_EQ(back->getAtomProperty(core->internConstantString("sum")->toAtom()), vm::integerAtom(7));
    Atom bag = construct("Bag", {});
    set(bag, "k", vm::integerAtom(1));
    objectOfAtom(bag)->setAtomProperty(core->internConstantString("extra")->toAtom(), vm::kTrueAtom);
    std::string bagText = stringify(bag);
    EXPECT_TRUE(bagText == "{\"k\":1,\"extra\":true}") << bagText;
}

// A property read that raises unwinds the whole call; the partial output is released (LSan checks).
TEST_F(JsonTest, FailingPropertyReadReleasesTheOutput)
{
    Atom point = construct("Point", {number(1), number(2)});
    // The list does not apply to arrays; the long text fills several chunks first.
    Atom holder = newArray({utf8String(std::string(20000, 'p'))->toAtom(), point})->toAtom();
    vm::ArrayObject* list = newArray({core->internConstantString("scale")->toAtom()});
    EXPECT_EQ(errorOf([&] { stringify(holder, list, nullptr, "  "); }), 1077);
    EXPECT_EQ(stringify(point, newArray({core->internConstantString("x")->toAtom()})), "{\"x\":1}");
}

TEST_F(JsonTest, DeepValuesEndInStackOverflow)
{
    vm::ArrayObject* deep = newArray();
    for (int i = 0; i < 5000; ++i)
        deep = newArray({deep->toAtom()});
    core->setStackLimit(uintptr_t(__builtin_frame_address(0)) - (256u << 10));
    EXPECT_EQ(errorOf([&] { stringify(deep->toAtom()); }), 1023);
    core->setStackLimit(0);
}

// The root's holder is an ordinary object that a reap frees: the value written leaves with the
// count it came with, so a document stringified and dropped is freed by the next reap too.
TEST_F(JsonTest, TheRootsHolderReleasesTheValueWhenItIsReaped)
{
    vm::ArrayObject* document = newArray({vm::integerAtom(1)});
    vm::VMObject* member = newObject();
    put(member, "k", document->toAtom());
    auto count = [](gc::RCObject* object) { return object->refCount(); };
    document->incrementRef();
    member->incrementRef();
    for (vm::VMObject* value : {static_cast<vm::VMObject*>(document), member}) {
        const uint32_t before = count(value);
        EXPECT_EQ(stringify(value->toAtom()), value == member ? "{\"k\":[1]}" : "[1]");
        // Without the stack scan nothing but the counts keeps objects: the holder goes.
        collector->zeroCountTable().reap(false);
        EXPECT_EQ(count(value), before);
    }
    member->decrementRef();
    document->decrementRef();
}

} // namespace
} // namespace jsontest
