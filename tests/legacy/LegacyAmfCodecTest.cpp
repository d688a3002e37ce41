#include "legacy/LegacyAmfCodec.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "legacy/LegacyContext.h"
#include "legacy/LegacyXmlDocument.h"
#include "legacy/ScriptObject.h"
#include "legacy/SharedObjectState.h"
#include "legacy/StringRep16.h"
#include "tests/legacy/RecordingPlayerServices.h"

using legacy::LegacyAmfCodec;
using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using legacy::ScriptSlot;

namespace {

std::string hexOf(const std::uint8_t* bytes, std::int32_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::int32_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::vector<std::uint8_t> bytesOf(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string encode(LegacyContext& context, ScriptAtom value, bool strictArrays = false)
{
    LegacyAmfCodec codec(context, strictArrays);
    codec.writeValue(value, true);
    return hexOf(codec.stream().data(), codec.stream().position());
}

ScriptAtom decode(LegacyContext& context, const std::vector<std::uint8_t>& bytes, bool* error = nullptr)
{
    LegacyAmfCodec codec(bytes.data(), static_cast<std::int32_t>(bytes.size()), context, false);
    ScriptAtom value = ScriptAtom::undefined();
    codec.readValue(value, true);
    if (error)
        *error = codec.readError();
    return value;
}

std::string text(ScriptAtom value)
{
    const legacy::StringRep16* rep = LegacyContext::asText(value);
    return rep ? legacy::StringRep16::toUtf8(rep->units()) : "<not text>";
}

ScriptAtom stringValue(LegacyContext& context, const char* utf8)
{
    return context.makeString(legacy::StringRep16::fromUtf8(utf8));
}

TEST(LegacyAmfCodecTest, WritesScalarsAndSmallObjectsAsExpectedBytes)
{
    LegacyContext context(8);
    ScriptObject* empty = context.newObject();
    struct Case {
        const char* name;
        ScriptAtom value;
        const char* hex;
    } cases[] = {
        {"one", context.makeNumber(1), "003ff0000000000000"},
        {"true", ScriptAtom::makeBool(true), "0101"},
        {"null", ScriptAtom::null(), "05"},
        {"undefined", ScriptAtom::undefined(), "06"},
        {"empty object", LegacyContext::objectAtom(empty), "03000009"},
        {"string", stringValue(context, "hi"), "0200026869"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode(context, c.value), c.hex) << c.name;
}

TEST(LegacyAmfCodecTest, SelfContainingObjectIsWrittenOnceAndThenByReference)
{
    LegacyContext context(8);
    ScriptObject* object = context.newObject();
    object->setMemberByName("me", LegacyContext::objectAtom(object));
    EXPECT_EQ(encode(context, LegacyContext::objectAtom(object)), "030002" "6d65" "070000" "000009");
    EXPECT_EQ(object->aux().amfReferenceIndex, -1) << "references reset after the message";
}

TEST(LegacyAmfCodecTest, StrictArraysOnlyWhenEveryEnumerableNameIsAnIndex)
{
    LegacyContext context(8);
    ScriptObject* array = context.newArray();
    array->push(context.makeNumber(1));
    array->push(context.makeNumber(2));
    EXPECT_EQ(encode(context, LegacyContext::objectAtom(array), true),
              "0a00000002" "003ff0000000000000" "004000000000000000");
    array->setMemberByName("x", ScriptAtom::makeBool(true));
    EXPECT_EQ(encode(context, LegacyContext::objectAtom(array), true),
              "0800000002" "000130003ff0000000000000" "000131004000000000000000" "0001780101" "000009");
}

TEST(LegacyAmfCodecTest, LongTextTakesTheLongStringMarker)
{
    LegacyContext context(8);
    std::string big(70000, 'a');
    std::string hex = encode(context, stringValue(context, big.c_str()));
    EXPECT_EQ(hex.substr(0, 10), "0c00011170");
    EXPECT_EQ(hex.size(), (5 + big.size()) * 2);
    std::vector<std::uint8_t> bytes = bytesOf(hex);
    EXPECT_EQ(text(decode(context, bytes)), big);
}

TEST(LegacyAmfCodecTest, ReadsEveryMarkerItKnows)
{
    LegacyContext context(8);
    bool error = true;
    EXPECT_EQ(text(decode(context, bytesOf("0400042f612f62"), &error)), "/a/b") << "a clip path reads as text";
    EXPECT_FALSE(error);
    EXPECT_EQ(decode(context, bytesOf("0d")), ScriptAtom::undefined());
    EXPECT_EQ(decode(context, bytesOf("0100")), ScriptAtom::makeBool(false));
    EXPECT_EQ(context.toNumber(decode(context, bytesOf("00400c000000000000"))), 3.5);

    ScriptAtom date = decode(context, bytesOf("0b40c3880000000000ff88"), &error);
    ASSERT_NE(LegacyContext::asObject(date), nullptr);
    EXPECT_FALSE(error);
    EXPECT_EQ(LegacyContext::asObject(date)->kind(), ScriptObject::kDate);
    EXPECT_EQ(*static_cast<double*>(LegacyContext::asObject(date)->aux().nativeData), 10000);

    ScriptAtom xml = decode(context, bytesOf("0f00000008" "3c613e783c2f613e"));
    ScriptObject* xmlObject = LegacyContext::asObject(xml);
    ASSERT_NE(xmlObject, nullptr);
    EXPECT_EQ(xmlObject->kind(), ScriptObject::kXmlDocument);
    auto* document = static_cast<legacy::LegacyXmlDocument*>(xmlObject->aux().nativeData);
    std::u16string written;
    document->writeTo(written);
    EXPECT_EQ(written, u"<a>x</a>");
    EXPECT_EQ(encode(context, xml), "0f00000008" "3c613e783c2f613e");
}

TEST(LegacyAmfCodecTest, XmlTakesAReferenceIndexOnBothSides)
{
    LegacyContext context(8);
    // [xml, {}, ref 2]: the array is reference 0, the XML value 1, the object after it 2.
    ScriptAtom value = decode(context, bytesOf("0a00000003" "0f000000043c612f3e" "03000009" "070002"));
    ScriptObject* array = LegacyContext::asObject(value);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getMember("1"), array->getMember("2"));
    EXPECT_NE(LegacyContext::asObject(array->getMember("1")), nullptr);
}

TEST(LegacyAmfCodecTest, TypedObjectsFollowTheClassRegistryAndTheContentVersion)
{
    for (int version : {7, 8}) {
        legacy_test::RecordingPlayerServices services;
        LegacyContext context(version, &services);
        services.context = &context;
        decode(context, bytesOf("10" "0003" "466f6f" "000009"));
        std::vector<std::string> expected;
        if (version >= 8)
            expected.push_back("Object");
        EXPECT_EQ(services.classLinks, expected) << "unregistered class, version " << version;
    }

    legacy_test::RecordingPlayerServices services;
    LegacyContext context(8, &services);
    services.context = &context;
    ScriptObject* point = context.newObject();
    ScriptObject* prototype = context.newObject();
    point->makeAuxiliaryPrivate().className = "Point";
    point->setMemberByName("prototype", LegacyContext::objectAtom(prototype));
    services.classes["Point"] = point;

    ScriptObject* instance = context.newObject();
    instance->setMemberByName("constructor", LegacyContext::objectAtom(point), ScriptSlot::kDontEnum);
    instance->setMemberByName("x", context.makeNumber(1));
    std::string hex = encode(context, LegacyContext::objectAtom(instance));
    EXPECT_EQ(hex, "10" "0005" "506f696e74" "000178003ff0000000000000" "000009");

    ScriptObject* read = LegacyContext::asObject(decode(context, bytesOf(hex)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->proto(), prototype);
    EXPECT_EQ(LegacyContext::asObject(read->getMember("constructor")), point);
    ASSERT_EQ(services.constructed.size(), 1u);
    EXPECT_EQ(services.constructed[0], read);
    EXPECT_EQ(context.toNumber(read->getMember("x")), 1);
}

// Structural equality of two value graphs, cycles included.
bool sameGraph(LegacyContext& context, ScriptAtom a, ScriptAtom b, std::map<ScriptObject*, ScriptObject*>& seen)
{
    ScriptObject* left = LegacyContext::asObject(a);
    ScriptObject* right = LegacyContext::asObject(b);
    if (!left || !right) {
        if (LegacyContext::isText(a))
            return LegacyContext::isText(b) && text(a) == text(b);
        if (a.kind() == ScriptAtom::kInteger || a.kind() == ScriptAtom::kNumber)
            return context.toNumber(a) == context.toNumber(b);
        return a == b;
    }
    auto known = seen.find(left);
    if (known != seen.end())
        return known->second == right;
    seen[left] = right;
    if (left->kind() != right->kind() || left->slots().size() != right->slots().size() || left->getLength() != right->getLength())
        return false;
    for (const legacy::ScriptSlot& slot : left->slots()) {
        legacy::ScriptSlot* other = right->findSlot(slot.name);
        if (!other || !sameGraph(context, slot.value, other->value, seen))
            return false;
    }
    return true;
}

TEST(LegacyAmfCodecTest, RandomGraphsRoundTrip)
{
    std::mt19937 random(20261214);
    for (int round = 0; round < 40; ++round) {
        LegacyContext context(round % 2 ? 8 : 5);
        std::vector<ScriptObject*> objects;
        auto randomValue = [&]() -> ScriptAtom {
            switch (random() % 7) {
            case 0:
                return context.makeNumber(static_cast<double>(static_cast<int>(random() % 2000) - 1000) / 8);
            case 1:
                return ScriptAtom::makeBool(random() % 2);
            case 2:
                return stringValue(context, ("t" + std::to_string(random() % 50)).c_str());
            case 3:
                return ScriptAtom::null();
            default:
                return objects.empty() ? ScriptAtom::undefined() : LegacyContext::objectAtom(objects[random() % objects.size()]);
            }
        };
        int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i)
            objects.push_back(random() % 3 ? context.newObject() : context.newArray());
        for (ScriptObject* object : objects) {
            int members = static_cast<int>(random() % 6);
            for (int m = 0; m < members; ++m) {
                std::string name = object->kind() == ScriptObject::kArray && random() % 2 ? std::to_string(m) : "m" + std::to_string(m);
                object->setMemberByName(name.c_str(), randomValue());
            }
        }
        bool strict = round % 3 == 0;
        LegacyAmfCodec writer(context, strict);
        writer.writeValue(LegacyContext::objectAtom(objects[0]), true);
        LegacyAmfCodec reader(writer.stream().data(), writer.stream().position(), context, strict);
        ScriptAtom copy = ScriptAtom::undefined();
        reader.readValue(copy, true);
        ASSERT_FALSE(reader.readError()) << "round " << round;
        EXPECT_EQ(reader.stream().position(), writer.stream().position());
        std::map<ScriptObject*, ScriptObject*> seen;
        EXPECT_TRUE(sameGraph(context, LegacyContext::objectAtom(objects[0]), copy, seen)) << "round " << round;
    }
}

TEST(LegacyAmfCodecTest, MalformedInputSetsTheReadErrorAndNeverCrashes)
{
    struct Case {
        const char* name;
        std::string hex;
    } cases[] = {
        {"truncated number", "003ff0"},
        {"string longer than the data", "02000568"},
        {"object without end", "030001610101"},
        {"strict array longer than the bytes left", "0affffffff05"},
        {"mixed array without end", "08ffffffff"},
        {"date cut short", "0b40c3"},
        {"long string with a negative length", "0cffffffff"},
    };
    for (const Case& c : cases) {
        LegacyContext context(8);
        bool error = false;
        decode(context, bytesOf(c.hex), &error);
        EXPECT_TRUE(error) << c.name;
    }

    std::string nested;
    for (int i = 0; i < 300; ++i)
        nested += "030001" "61";
    LegacyContext context(8);
    bool error = false;
    decode(context, bytesOf(nested), &error);
    EXPECT_TRUE(error) << "nesting beyond the limit";

    LegacyContext sparse(8);
    ScriptObject* huge = LegacyContext::asObject(decode(sparse, bytesOf("08ffffffff000009"), &error));
    ASSERT_NE(huge, nullptr);
    EXPECT_FALSE(error);
    EXPECT_LE(huge->getLength(), 3) << "a mixed array is never longer than the bytes that were left";

    LegacyContext unknown(8);
    ScriptAtom kept = ScriptAtom::makeBool(true);
    std::vector<std::uint8_t> marker = bytesOf("1207000a");
    LegacyAmfCodec reader(marker.data(), 4, unknown, false);
    EXPECT_EQ(reader.readValue(kept, false), 0x12) << "an unknown marker is handed back";
    EXPECT_EQ(reader.readValue(kept, false), LegacyAmfCodec::kReference);
    EXPECT_EQ(kept, ScriptAtom::makeBool(true)) << "an unknown marker and a bad reference leave the value";
}

struct SharedObjectFixture {
    LegacyContext context{8};
    ScriptObject* object = context.newObject(19);
    ScriptObject* data = context.newObject(ScriptObject::kSharedObjectData);
    legacy::SharedObjectState state;

    SharedObjectFixture()
    {
        object->setMemberByName("data", LegacyContext::objectAtom(data));
        state.object = object;
        state.version = 3;
        state.tracksMemberFlags = true;
    }
};

TEST(LegacyAmfCodecTest, SharedObjectDataCarriesVersionMembersAndFlags)
{
    SharedObjectFixture so;
    so.data->setMemberByName("a", so.context.makeNumber(1));
    so.data->setMemberByName("gone", ScriptAtom::undefined(), ScriptSlot::kDontEnum);
    so.data->setMemberByName("hidden", so.context.makeNumber(2), ScriptSlot::kDontEnum);
    so.data->findSlot(so.context.internUtf8Name("a"))->flags = ScriptSlot::kChanged;

    LegacyAmfCodec writer(so.context, false);
    EXPECT_TRUE(writer.writeSharedObjectData(so.state, true));
    EXPECT_EQ(hexOf(writer.stream().data(), writer.stream().position()),
              "00000003" "000161003ff0000000000000" "01" "0004676f6e65" "06" "00");

    SharedObjectFixture copy;
    LegacyAmfCodec reader(writer.stream().data(), writer.stream().position(), copy.context, false);
    reader.readSharedObjectData(copy.state, writer.stream().position(), true);
    EXPECT_FALSE(reader.readError());
    EXPECT_EQ(copy.state.version, 3u);
    EXPECT_TRUE(copy.state.changed);
    ScriptSlot* a = copy.data->findSlot(copy.context.internUtf8Name("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, 1);
    EXPECT_EQ(copy.context.toNumber(a->value), 1);
}

TEST(LegacyAmfCodecTest, ChangeEventsSendEachChangedMemberOnce)
{
    SharedObjectFixture so;
    so.data->setMemberByName("a", so.context.makeNumber(1));
    so.data->setMemberByName("gone", ScriptAtom::undefined(), ScriptSlot::kDontEnum);
    so.data->setMemberByName("same", so.context.makeNumber(5));
    for (const char* name : {"a", "gone"})
        so.data->findSlot(so.context.internUtf8Name(name))->flags = ScriptSlot::kChanged;

    LegacyAmfCodec writer(so.context, false);
    EXPECT_TRUE(writer.writeSharedObjectChanges(so.state, true));
    EXPECT_EQ(hexOf(writer.stream().data(), writer.stream().position()),
              "03" "0000000c" "000161003ff0000000000000" "0a" "00000006" "0004676f6e65");
    EXPECT_EQ(so.data->findSlot(so.context.internUtf8Name("a"))->flags, ScriptSlot::kSent);

    LegacyAmfCodec again(so.context, false);
    EXPECT_FALSE(again.writeSharedObjectChanges(so.state, true)) << "sent members are not sent again";
}

}  // namespace
