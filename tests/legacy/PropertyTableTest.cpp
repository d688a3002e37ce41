#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace legacy {
namespace {

ScriptAtom number(int value)
{
    return ScriptAtom::makeIntegerWord(value);
}

std::u16string nameOf(const ScriptSlot& slot)
{
    return LegacyContext::asText(slot.name)->units();
}

TEST(PropertyTable, SmallObjectsScanAndTheNinthMemberMakesAnIndex)
{
    LegacyContext context(7);
    ScriptObject* small = context.newObject();
    EXPECT_EQ(small->capacity(), 4u);
    EXPECT_FALSE(small->hasIndex());
    EXPECT_TRUE(context.newObject(0, 8)->hasIndex());

    for (int i = 0; i < 8; ++i)
        small->setMemberByName(("m" + std::to_string(i)).c_str(), number(i));
    EXPECT_FALSE(small->hasIndex());
    small->setMemberByName("m8", number(8));
    ASSERT_TRUE(small->hasIndex());
    EXPECT_EQ(small->indexCapacity(), 16u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(small->getMember(("m" + std::to_string(i)).c_str()), number(i));
    EXPECT_EQ(small->getMember("m9"), ScriptAtom::undefined());
}

TEST(PropertyTable, ManyMembersSurviveGrowthDeletionAndReuse)
{
    LegacyContext context(7);
    ScriptObject* object = context.newObject();
    for (int i = 0; i < 300; ++i)
        object->setMemberByName(("k" + std::to_string(i)).c_str(), number(i));
    for (int i = 0; i < 300; i += 2)
        EXPECT_TRUE(object->deleteMember(context.internUtf8Name(("k" + std::to_string(i)).c_str())));
    for (int i = 300; i < 450; ++i)
        object->setMemberByName(("k" + std::to_string(i)).c_str(), number(i));
    for (int i = 0; i < 450; ++i) {
        ScriptAtom expected = i < 300 && i % 2 == 0 ? ScriptAtom::undefined() : number(i);
        EXPECT_EQ(object->getMember(("k" + std::to_string(i)).c_str()), expected) << i;
    }
}

TEST(PropertyTable, AFullBufferOfHolesIsCompactedInPlace)
{
    LegacyContext context(7);
    ScriptObject* object = context.newObject(0, 8);
    for (int i = 0; i < 8; ++i)
        object->setMemberByName(("m" + std::to_string(i)).c_str(), number(i));
    for (int i = 0; i < 8; ++i)
        object->deleteMember(context.internUtf8Name(("m" + std::to_string(i)).c_str()));
    object->setMemberByName("fresh", number(1));
    EXPECT_EQ(object->capacity(), 8u);
    EXPECT_EQ(object->slots().size(), 1u);
    EXPECT_EQ(object->getMember("fresh"), number(1));
}

TEST(PropertyTable, TheCaseRuleFollowsTheContentVersion)
{
    for (int version : {6, 7}) {
        LegacyContext context(version);
        ScriptObject* object = context.newObject();
        object->setMemberByName("a", number(1));
        object->setMemberByName("A", number(2));
        std::vector<std::u16string> names;
        for (const ScriptSlot& slot : object->slots())
            names.push_back(nameOf(slot));
        if (version == 6) {
            EXPECT_EQ(names, std::vector<std::u16string>{u"a"}) << "the slot keeps its first name";
            EXPECT_EQ(object->getMember("a"), number(2));
        } else {
            EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"A"}));
        }
    }
}

TEST(PropertyTable, ArrayLengthFollowsItsElements)
{
    LegacyContext context(7);
    ScriptObject* array = context.newArray();
    array->push(number(0));
    array->push(number(1));
    array->setMemberByName("5", number(5));
    EXPECT_EQ(array->getLength(), 6);
    array->setMemberByName("length", number(1));
    EXPECT_EQ(array->getLength(), 1);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(array->findSlot(context.internUtf8Name(std::to_string(i).c_str())), nullptr) << i;
    EXPECT_EQ(array->getIndexedMember(0), number(0));
    EXPECT_FALSE(array->deleteMember(context.commonName(LegacyContext::kLengthName))) << "length cannot be deleted";

    for (int version : {6, 7}) {
        LegacyContext versioned(version);
        ScriptObject* empty = versioned.newArray();
        empty->setMemberByName("3x", number(1));
        EXPECT_EQ(empty->getLength(), version == 6 ? 4 : 0) << version;
    }
}

TEST(PropertyTable, ShiftPopAndMoveKeepElementsInLine)
{
    LegacyContext context(7);
    auto elements = [&](ScriptObject* array) {
        std::string out;
        for (std::int32_t i = 0; i < array->getLength(); ++i) {
            const ScriptSlot* slot = array->findSlot(array->elementName(i));
            out += !slot ? "-" : slot->value == ScriptAtom::undefined() ? "u" : std::to_string(slot->value.resolved().integerValue());
        }
        return out;
    };
    ScriptObject* array = context.newArray();
    for (int i = 1; i <= 3; ++i)
        array->push(number(i));
    array->shiftMembers(-1);
    EXPECT_EQ(elements(array), "23");
    array->shiftMembers(2);
    EXPECT_EQ(elements(array), "uu23");
    array->shiftMembers(-9);
    EXPECT_EQ(array->getLength(), 0) << "shifting past the front empties the array";

    ScriptObject* holes = context.newArray();
    holes->setMemberByName("2", number(7));
    holes->moveMember(0, 1);
    EXPECT_EQ(elements(holes), "-u7") << "a missing source moves as undefined";

    ScriptAtom last = number(99);
    EXPECT_TRUE(holes->popMember(last));
    EXPECT_EQ(last, number(7));
    EXPECT_EQ(holes->getLength(), 2);
    ScriptObject* empty = context.newArray();
    EXPECT_FALSE(empty->popMember(last));
}

TEST(PropertyTable, AttributesGuardTheirMembers)
{
    LegacyContext context(7);
    ScriptObject* object = context.newObject();
    ScriptAtom fixed = context.internUtf8Name("fixed");
    object->setMember(fixed, number(1), ScriptSlot::kReadOnly | ScriptSlot::kDontDelete);
    EXPECT_EQ(object->setMember(fixed, number(2)), nullptr);
    EXPECT_EQ(object->getMember("fixed"), number(1));
    EXPECT_NE(object->setMember(fixed, number(3), ScriptObject::kOverrideReadOnly), nullptr);
    EXPECT_EQ(object->getMember("fixed"), number(3));
    EXPECT_FALSE(object->deleteMember(fixed));
    EXPECT_EQ(object->getMember("fixed"), number(3));
}

TEST(PropertyTable, HandlerNamesSetAndClearTheirBits)
{
    LegacyContext context(7);
    ScriptObject* object = context.newObject();
    object->setMemberByName("onPress", number(1));
    object->setMemberByName("onConstruct", number(1));
    object->setMemberByName("onChanged", number(1));
    EXPECT_EQ(object->handlerBits(), (1u << 10) | (1u << 18));
    EXPECT_TRUE(object->deleteMember(context.internUtf8Name("onPress")));
    EXPECT_EQ(object->handlerBits(), 1u << 18);
}

TEST(PropertyTable, ProtoVersionAttributesHideThePrototype)
{
    for (int version : {7, 8}) {
        LegacyContext context(version);
        ScriptObject* base = context.newObject();
        ScriptObject* object = context.newObject();
        object->setMember(context.commonName(LegacyContext::kProtoName), LegacyContext::objectAtom(base),
                          ScriptSlot::kVersion8Only | ScriptSlot::kDontEnum | ScriptSlot::kDontDelete);
        EXPECT_EQ(object->proto(), base);
        EXPECT_EQ(object->getProto(), version == 7 ? nullptr : base) << version;
    }
}

TEST(PropertyTable, LongPrototypeChainsStopAtTheLimit)
{
    LegacyContext context(7);
    std::vector<ScriptObject*> chain{context.newObject()};
    for (int i = 1; i < 300; ++i) {
        chain.push_back(context.newObject());
        chain[i]->setMember(context.commonName(LegacyContext::kProtoName), LegacyContext::objectAtom(chain[i - 1]));
    }
    chain[0]->setMemberByName("deep", number(1));
    chain[200]->setMemberByName("near", number(2));
    EXPECT_EQ(chain.back()->getMember("near"), number(2));
    EXPECT_FALSE(context.recursionLimitReached());
    EXPECT_EQ(chain.back()->getMember("deep"), ScriptAtom::undefined());
    EXPECT_TRUE(context.recursionLimitReached());
}

}  // namespace
}  // namespace legacy
