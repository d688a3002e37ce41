// The player's AMF0 encoding of script values, byte for byte, and back.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerAmfTypes.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptAmf0Codec.h"

#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ObjectEncodingClass.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DateObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using Bytes = std::vector<uint8_t>;

// Big-endian pieces of an expected message.
struct Expected {
    Bytes bytes;
    Expected& u8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    Expected& u16(uint16_t value) { return u8(uint8_t(value >> 8)).u8(uint8_t(value)); }
    Expected& u32(uint32_t value) { return u16(uint16_t(value >> 16)).u16(uint16_t(value)); }
    Expected& f64(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return u32(uint32_t(bits >> 32)).u32(uint32_t(bits));
    }
    Expected& name(const std::string& text)
    {
        u16(uint16_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Expected& number(double value) { return u8(0).f64(value); }
    Expected& end() { return u16(0).u8(9); }
};

class PlayerAmfTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }
    Bytes write(vm::Atom value, bool strictArrays = false)
    {
        Bytes out;
        player::ScriptAmf0Writer(toplevel, out, strictArrays).writeValue(value);
        return out;
    }
    vm::Atom read(const Bytes& bytes)
    {
        player::ScriptAmf0Reader reader(toplevel, bytes.data(), bytes.size());
        return reader.readValue();
    }
    vm::Atom array(std::initializer_list<vm::Atom> values)
    {
        auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
        return arrays->newArrayFromValues(values.begin(), uint32_t(values.size()))->toAtom();
    }
    vm::Atom object() { return toplevel->objectClass()->newInstance()->toAtom(); }
    vm::Atom date(double time)
    {
        vm::ClassClosure* dates = toplevel->getClass(vm::kClassDate);
        vm::Atom argv[2] = {dates->toAtom(), core->doubleToAtom(time)};
        return dates->construct(1, argv);
    }
    vm::Atom get(vm::Atom target, const char* name) { return toplevel->getPublicProperty(target, text(name)); }
    void set(vm::Atom target, const char* name, vm::Atom value) { toplevel->setPublicProperty(target, text(name), value); }

    // A graph as text, each object's members in name order: a table's enumeration order is its
    // slots', which inserting the same names again may change. An object met again reads "@n".
    std::string canonical(vm::Atom value, std::vector<vm::VMObject*>& seen)
    {
        if (vm::atomKind(value) != vm::kObjectTag || vm::atomIsNull(value))
            return std::to_string(int(vm::atomKind(value))) + ":" + textOf(value);
        auto* object = static_cast<vm::VMObject*>(vm::atomPointer(value));
        const auto known = std::find(seen.begin(), seen.end(), object);
        if (known != seen.end())
            return "@" + std::to_string(known - seen.begin());
        seen.push_back(object);
        if (!vm::ArrayObject::fromAtom(value) && object->traits() != toplevel->objectClass()->instanceTraits())
            return "(" + textOf(value) + ")";
        std::vector<std::pair<std::string, vm::Atom>> members;
        for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
            members.emplace_back(textOf(object->nextName(index)), object->nextValue(index));
        std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string out = "{";
        for (const auto& [name, member] : members)
            out += name + "=" + canonical(member, seen) + ",";
        return out + "}";
    }
    std::string canonical(vm::Atom value)
    {
        std::vector<vm::VMObject*> seen;
        return canonical(value, seen);
    }
};

TEST_F(PlayerAmfTest, ValuesAreWrittenWithTheirMarkers)
{
    const std::string shortText(65535, 's');
    const std::string longText(65536, 'l');
    Bytes shortExpected = Expected().u8(2).u16(0xFFFF).bytes;
    shortExpected.insert(shortExpected.end(), shortText.begin(), shortText.end());
    Bytes longExpected = Expected().u8(12).u32(65536).bytes;
    longExpected.insert(longExpected.end(), longText.begin(), longText.end());
    EXPECT_EQ(write(text(shortText.c_str())->toAtom()), shortExpected);
    EXPECT_EQ(write(text(longText.c_str())->toAtom()), longExpected);

    const vm::Atom pair = array({core->intToAtom(1), core->intToAtom(2)});
    EXPECT_EQ(write(pair), Expected().u8(8).u32(2).name("0").number(1).name("1").number(2).end().bytes);
    EXPECT_EQ(write(pair, true), Expected().u8(10).u32(2).number(1).number(2).bytes);
    const vm::Atom named = array({core->intToAtom(1)});
    set(named, "x", core->intToAtom(3));
    EXPECT_EQ(write(named, true), Expected().u8(8).u32(1).name("0").number(1).name("x").number(3).end().bytes)
        << "a named member keeps an ECMA array";

    const vm::Atom shared = object();
    EXPECT_EQ(write(array({shared, shared}), true), Expected().u8(10).u32(2).u8(3).end().u8(7).u16(1).bytes)
        << "the array is object 0, the plain object 1";
    const vm::Atom holder = object();
    set(holder, "a", shared);
    set(holder, "b", shared);
    EXPECT_EQ(write(holder), Expected().u8(3).name("a").u8(3).end().name("b").u8(7).u16(1).end().bytes);

    const vm::Atom function = get(holder, "hasOwnProperty");
    const vm::Atom clip = construct(Block::ClassId::MovieClip, {});
    EXPECT_EQ(write(function), Bytes {6});
    EXPECT_EQ(write(clip), Bytes {6}) << "movie clips never travel";
    set(holder, "f", function);
    EXPECT_EQ(write(holder).size(), Expected().u8(3).name("a").u8(3).end().name("b").u8(7).u16(1).end().bytes.size())
        << "a function member is left out";

    const Bytes written = write(date(86400000));
    ASSERT_EQ(written.size(), 11u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 9), Expected().u8(11).f64(86400000).bytes);
    EXPECT_EQ(write(vm::kNullObjectAtom), Bytes {5});
    EXPECT_EQ(write(vm::kUndefinedAtom), Bytes {6});

    const vm::Atom document = construct(Block::ClassId::XMLDocument, {text("<a><b/></a>")->toAtom()});
    const std::string xmlText = "<a><b /></a>";
    Bytes xml = Expected().u8(15).u32(uint32_t(xmlText.size())).bytes;
    xml.insert(xml.end(), xmlText.begin(), xmlText.end());
    EXPECT_EQ(write(document), xml);
}

TEST_F(PlayerAmfTest, AMessageTheSixteenBitFieldsCannotHoldIsRefused)
{
    // References are 16-bit: the 65537th object could not be referred to.
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::ArrayObject* many = arrays->newArray(0);
    for (uint32_t i = 0; i < 65535; ++i)
        many->setUintProperty(i, object());
    EXPECT_EQ(errorOf([&] { write(many->toAtom()); }), "") << "the array and 65535 objects fit";
    many->setUintProperty(65535, object());
    const std::string tooMany = errorOf([&] { write(many->toAtom()); });
    EXPECT_NE(tooMany.find("2006"), std::string::npos) << tooMany;
    EXPECT_TRUE(lastThrownIs(vm::kClassRangeError));

    const vm::Atom named = object();
    set(named, std::string(65536, 'n').c_str(), core->intToAtom(1));
    const std::string longName = errorOf([&] { write(named); });
    EXPECT_NE(longName.find("2006"), std::string::npos) << longName;
}

TEST_F(PlayerAmfTest, ReadingChecksDatesReferencesAndMarkersWithoutValues)
{
    struct DateCase {
        double written;
        double read;
    };
    const DateCase dates[] = {{8.64e15 + 1, NAN}, {8.64e15, 8.64e15}, {-1.9, -1}, {-0.0, 0}, {INFINITY, NAN}};
    for (const DateCase& c : dates) {
        const vm::Atom value = read(Expected().u8(11).f64(c.written).u16(0).bytes);
        auto* read = static_cast<vm::DateObject*>(vm::atomPointer(value));
        ASSERT_NE(read, nullptr) << c.written;
        if (std::isnan(c.read)) {
            EXPECT_TRUE(std::isnan(read->value())) << c.written;
        } else {
            EXPECT_EQ(read->value(), c.read) << c.written;
            EXPECT_EQ(std::signbit(read->value()), std::signbit(c.read)) << c.written << ": -0 becomes +0";
        }
    }

    const std::string pastTable = errorOf([&] { read(Expected().u8(10).u32(2).u8(3).end().u8(7).u16(2).bytes); });
    EXPECT_NE(pastTable.find("2006"), std::string::npos) << pastTable;
    EXPECT_TRUE(lastThrownIs(vm::kClassRangeError));
    const vm::Atom self = read(Expected().u8(10).u32(1).u8(7).u16(0).bytes);
    EXPECT_EQ(vm::ArrayObject::fromAtom(self)->getUintProperty(0), self) << "an array holding itself";

    for (uint8_t marker : {4, 6, 9, 13, 14, 17, 0x20})
        EXPECT_EQ(read(Bytes {marker}), vm::kUndefinedAtom) << int(marker);

    // A typed object of an alias nobody registered is a plain object with its members.
    const vm::Atom typed = read(Expected().u8(16).name("game.Unknown").name("n").number(4).end().bytes);
    EXPECT_EQ(textOf(get(typed, "n")), "4");

    const std::string xmlText = "<r a=\"1\">t</r>";
    Bytes xml = Expected().u8(15).u32(uint32_t(xmlText.size())).bytes;
    xml.insert(xml.end(), xmlText.begin(), xmlText.end());
    const vm::Atom document = read(xml);
    EXPECT_EQ(textOf(document), xmlText);
    EXPECT_EQ(textOf(get(get(get(document, "firstChild"), "attributes"), "a")), "1");
}

TEST_F(PlayerAmfTest, GeneratedGraphsComeBackAsTheyWent)
{
    std::mt19937 random(35);
    // Values of every kind the encoding keeps, nested and shared at random.
    std::vector<vm::Atom> made;
    auto pick = [&](uint32_t bound) { return uint32_t(random() % bound); };
    std::function<vm::Atom(int)> makeValue = [&](int depth) -> vm::Atom {
        const uint32_t kind = depth > 3 ? pick(5) : pick(9);
        switch (kind) {
        case 0: return core->doubleToAtom(double(int32_t(random())) / 7);
        case 1: return pick(2) ? vm::kTrueAtom : vm::kFalseAtom;
        case 2: return text(("text " + std::to_string(random())).c_str())->toAtom();
        case 3: return vm::kNullObjectAtom;
        case 4: return made.empty() ? vm::kUndefinedAtom : made[pick(uint32_t(made.size()))];
        case 5: return date(double(int64_t(random()) * 1000));
        case 6: {
            const vm::Atom list = array({});
            made.push_back(list);
            for (uint32_t i = 0, count = pick(4); i < count; ++i)
                vm::ArrayObject::fromAtom(list)->setUintProperty(i, makeValue(depth + 1));
            return list;
        }
        default: {
            const vm::Atom plain = object();
            made.push_back(plain);
            for (uint32_t i = 0, count = pick(4); i < count; ++i)
                set(plain, ("m" + std::to_string(i)).c_str(), makeValue(depth + 1));
            return plain;
        }
        }
    };
    for (int round = 0; round < 40; ++round) {
        made.clear();
        const vm::Atom graph = makeValue(0);
        for (bool strict : {false, true}) {
            const Bytes first = write(graph, strict);
            const vm::Atom back = read(first);
            const Bytes again = write(back, strict);
            EXPECT_EQ(again.size(), first.size()) << "round " << round << (strict ? " strict" : "");
            EXPECT_EQ(canonical(read(again)), canonical(back)) << "round " << round << (strict ? " strict" : "");
        }
    }
}

TEST_F(PlayerAmfTest, ClassInstancesTravelWithTheirPublicMembersAndTypedByTheirAlias)
{
    const vm::Atom point = construct(Block::ClassId::Point, {core->intToAtom(3), core->intToAtom(4)});
    const Bytes plain = write(point);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain[0], 3) << "no alias: an anonymous object";
    const vm::Atom copy = read(plain);
    EXPECT_EQ(textOf(get(copy, "x")), "3");
    EXPECT_EQ(textOf(get(copy, "y")), "4");

    toplevel->registerClassAlias(text("game.Point"), toplevel->playerClass(int32_t(Block::ClassId::Point)));
    const Bytes typed = write(point);
    const Bytes head = Expected().u8(16).name("game.Point").bytes;
    ASSERT_GT(typed.size(), head.size());
    EXPECT_EQ(Bytes(typed.begin(), typed.begin() + std::ptrdiff_t(head.size())), head);
    EXPECT_EQ(Bytes(typed.begin() + std::ptrdiff_t(head.size()), typed.end()), Bytes(plain.begin() + 1, plain.end()))
        << "the same members follow the alias";
    const vm::Atom back = read(typed);
    EXPECT_TRUE(toplevel->atomIsType(back, toplevel->playerClassTraits(int32_t(Block::ClassId::Point))));
    EXPECT_EQ(textOf(back), textOf(point));
}

TEST_F(PlayerAmfTest, InAmf3MovieClipsAreUndefinedAndXmlDocumentsTravelAsTheirText)
{
    const vm::Atom document = construct(Block::ClassId::XMLDocument, {text("<a>t</a>")->toAtom()});
    const vm::Atom clip = construct(Block::ClassId::MovieClip, {});
    const vm::Atom list = array({document, clip, document});
    vm::ByteArray bytes(toplevel);
    bytes.objectEncoding = vm::DataIOBase::kAmf3;
    bytes.writeObject(list);
    const std::string xmlText = "<a>t</a>";
    Bytes expected = Expected().u8(9).u8(3 << 1 | 1).u8(1).u8(7).u8(uint8_t(xmlText.size() << 1 | 1)).bytes;
    expected.insert(expected.end(), xmlText.begin(), xmlText.end());
    expected.insert(expected.end(), {0, 7, 1 << 1});
    EXPECT_EQ(Bytes(bytes.data(), bytes.data() + bytes.length()), expected)
        << "array of 3, document, undefined for the clip, then the document by reference";

    bytes.setPosition(0);
    const vm::Atom back = bytes.readObject();
    auto* read = vm::ArrayObject::fromAtom(back);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(textOf(read->getUintProperty(0)), xmlText);
    EXPECT_EQ(read->getUintProperty(1), vm::kUndefinedAtom);
    EXPECT_EQ(read->getUintProperty(2), read->getUintProperty(0));
    EXPECT_EQ(write(clip), Bytes {6}) << "and undefined in AMF0 too";
}

TEST_F(PlayerAmfTest, AScriptPropertyWriterChoosesTheDynamicMembersOfObjectsAndArrays)
{
    vm::VMObject* chooser = toplevel->objectClass()->newInstance();
    set(chooser->toAtom(), "writeDynamicProperties", scriptFunction([&](int32_t, vm::Atom* argv) {
            const vm::Atom output = argv[2];
            vm::Atom call[3] = {output, text("b")->toAtom(), vm::integerAtom(2)};
            toplevel->callValue(get(output, "writeDynamicProperty"), 2, call);
        })->toAtom());
    toplevel->getClass(vm::kClassObjectEncoding);
    vm::ObjectEncodingClass* encoding = vm::ObjectEncodingClass::ifCreated(toplevel);
    ASSERT_NE(encoding, nullptr);
    encoding->set_dynamicPropertyWriter(chooser);
    const vm::Atom plain = object();
    set(plain, "a", vm::integerAtom(1));
    EXPECT_EQ(write(plain), Expected().u8(3).name("b").number(2).end().bytes);
    EXPECT_EQ(write(array({vm::integerAtom(7)})), Expected().u8(8).u32(1).name("b").number(2).end().bytes)
        << "the elements too are the chooser's";
    encoding->set_dynamicPropertyWriter(nullptr);
    EXPECT_EQ(write(plain), Expected().u8(3).name("a").number(1).end().bytes);
}

TEST_F(PlayerAmfTest, AStringsByteOrderMarkIsNotPartOfItsText)
{
    EXPECT_EQ(textOf(read({2, 0, 4, 0xEF, 0xBB, 0xBF, 'x'})), "x");
    EXPECT_EQ(textOf(read({12, 0, 0, 0, 3, 0xEF, 0xBB, 0xBF})), "");
    EXPECT_EQ(textOf(read({2, 0, 4, 'x', 0xEF, 0xBB, 0xBF})), "x\xEF\xBB\xBF") << "only a leading mark goes";
}

TEST_F(PlayerAmfTest, InMessagesOlderContentSendsADictionaryAsAnObjectAndRefusesNewerTypes)
{
    leaveMovieCode();
    vm::ClassClosure* dictionaries = toplevel->getClass(vm::kClassDictionary);
    vm::Atom argv[1] = {dictionaries->toAtom()};
    const vm::Atom dictionary = dictionaries->construct(0, argv);
    for (const int32_t version : {9, 10}) {
        vm::MethodFrame frame;
        frame.enter(core, player::PlayerCodeContext::create(collector, core->newCompatibilityFlags(version),
                                                            vm::VMCore::kApiVersionCount - 1, nullptr));
        for (const bool messages : {true, false}) {
            const bool older = messages && version == 9;
            vm::ByteArray out(toplevel);
            player::PlayerAmf3Types types(toplevel, messages);
            vm::Amf3Writer writer(toplevel, out);
            writer.setTypeHook(&types);
            writer.writeValue(dictionary);
            ASSERT_GT(out.length(), 0u);
            EXPECT_EQ(out.data()[0], older ? 0x0A : 0x11) << version << " " << messages;

            // A Vector.<int> of no elements, then a Dictionary of no entries.
            for (const Bytes& received : {Bytes {0x0D, 0x01, 0x00}, Bytes {0x11, 0x01, 0x00}}) {
                vm::ByteArray in(toplevel);
                in.write(received.data(), uint32_t(received.size()));
                in.setPosition(0);
                vm::Amf3Reader reader(toplevel, in);
                reader.setTypeHook(&types);
                const std::string error = errorOf([&] { reader.readValue(); });
                EXPECT_EQ(error.find("2006") != std::string::npos, older) << version << " " << messages << " " << error;
            }
        }
        frame.exit(core);
    }
    enterMovieCode();
}

} // namespace
} // namespace api::testing
