#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "RecordingPlayerServices.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace legacy {
namespace {

TEST(ScriptAtom, IntegersOutside29BitsAreBoxed)
{
    LegacyContext context(7);
    struct Case {
        std::int32_t value;
        int tag;
        std::uint64_t word;
    } cases[] = {
        {268435455, ScriptAtom::kIntegerTag, 2147483640},
        {-268435456, ScriptAtom::kIntegerTag, static_cast<std::uint64_t>(std::int64_t{-268435456} * 8)},
        {268435456, ScriptAtom::kDoubleTag, 0},
        {-268435457, ScriptAtom::kDoubleTag, 0},
    };
    for (const Case& c : cases) {
        ScriptAtom value = context.makeInt(c.value);
        EXPECT_EQ(value.tag(), c.tag) << c.value;
        if (c.tag == ScriptAtom::kIntegerTag)
            EXPECT_EQ(value.word(), c.word) << c.value;
        else
            EXPECT_EQ(value.boxedDouble(), c.value);
    }
}

TEST(ScriptAtom, NumbersTakeTheIntegerFormOnlyWhenTheyRoundTrip)
{
    LegacyContext context(7);
    EXPECT_EQ(context.makeNumber(3.0).word(), 24u);
    EXPECT_EQ(context.makeNumber(-0.0).word(), 0u) << "negative zero is the integer 0";
    for (double boxed : {3.5, std::nan(""), std::numeric_limits<double>::infinity(), 1e10, 268435456.0}) {
        ScriptAtom value = context.makeNumber(boxed);
        EXPECT_EQ(value.tag(), ScriptAtom::kDoubleTag) << boxed;
        EXPECT_TRUE(value.boxedDouble() == boxed || (std::isnan(boxed) && std::isnan(value.boxedDouble())));
    }
}

TEST(ScriptAtom, BooleansAreSpecialWordsOfKind18)
{
    EXPECT_EQ(ScriptAtom::makeBool(true).word(), 50u);
    EXPECT_EQ(ScriptAtom::makeBool(false).word(), 18u);
    EXPECT_EQ(ScriptAtom::makeBool(true).kind(), ScriptAtom::kBoolean);
    EXPECT_EQ(ScriptAtom::makeBool(false).kind(), ScriptAtom::kBoolean);
    EXPECT_TRUE(ScriptAtom::makeBool(true).booleanValue());
    EXPECT_FALSE(ScriptAtom::makeBool(false).booleanValue());
}

TEST(ScriptAtom, ObjectValuesHonourAccessAndDisplayObjects)
{
    legacy_test::RecordingPlayerServices services;
    LegacyContext context(7, &services);
    ScriptObject* hidden = context.newObject();
    services.inaccessible.push_back(hidden);
    EXPECT_EQ(context.makeObject(hidden), ScriptAtom::undefined());
    EXPECT_EQ(context.makeObject(nullptr), ScriptAtom::undefined());

    alignas(8) static char clip[8];
    ScriptObject* clipObject = context.newObject(ScriptObject::kClip);
    clipObject->setDisplayObject(clip);
    ScriptAtom reference = context.makeObject(clipObject);
    EXPECT_EQ(reference.tag(), ScriptAtom::kDisplayObjectTag);
    EXPECT_EQ(LegacyContext::referencedObject(reference), clipObject) << "the reference designates the object that stands for the clip";
    EXPECT_EQ(context.makeObject(clipObject), reference) << "one handle for every reference";

    ScriptObject* plain = context.newObject();
    EXPECT_EQ(context.makeObject(plain).tag(), ScriptAtom::kObjectTag);
}

TEST(ScriptAtom, NamedValuesActAsTheValueTheyHold)
{
    LegacyContext context(7);
    ScriptObject* object = context.newObject();
    const ScriptAtom score = context.internUtf8Name("_level0:score");
    ScriptAtom value = LegacyContext::objectAtom(object);
    context.setBindingName(value, score);
    EXPECT_EQ(value.tag(), ScriptAtom::kNamedValueTag);
    EXPECT_EQ(value.kind(), ScriptAtom::kObject);
    EXPECT_EQ(value.pointerValue(), object);
    EXPECT_EQ(LegacyContext::asObject(value), object);
    EXPECT_EQ(value.bindingName(), score);

    const ScriptAtom other = context.internUtf8Name("other");
    context.setBindingName(value, other);
    EXPECT_EQ(value.bindingName(), other);
    EXPECT_EQ(value.resolved(), LegacyContext::objectAtom(object)) << "a named value never holds another";

    context.setBindingName(value, context.makeString(u"not a name"));
    EXPECT_EQ(value, LegacyContext::objectAtom(object)) << "anything but a name strips the binding";
    ScriptAtom plain = ScriptAtom::makeIntegerWord(4);
    context.setBindingName(plain, ScriptAtom::undefined());
    EXPECT_EQ(plain, ScriptAtom::makeIntegerWord(4));
    EXPECT_EQ(plain.bindingName(), ScriptAtom::undefined());

    EXPECT_TRUE(score.isNonEmptyName());
    EXPECT_FALSE(context.internUtf8Name("").isNonEmptyName());
    EXPECT_FALSE(context.makeString(u"score").isNonEmptyName()) << "a string is no name";
    ScriptAtom boundName = score;
    context.setBindingName(boundName, other);
    EXPECT_TRUE(boundName.isNonEmptyName());
}

TEST(ScriptAtom, NullCharsFollowTheContentVersion)
{
    ScriptAtom untouched = ScriptAtom::makeIntegerWord(7);
    LegacyContext old(5);
    old.setStringFromChars(untouched, nullptr);
    EXPECT_EQ(untouched, ScriptAtom::makeIntegerWord(7));

    LegacyContext current(6);
    ScriptAtom value = ScriptAtom::makeIntegerWord(7);
    current.setStringFromChars(value, nullptr);
    EXPECT_EQ(LegacyContext::asText(value), current.emptyString());
    EXPECT_EQ(LegacyContext::asText(current.makeStringFromChars("")), current.emptyString());
}

}  // namespace
}  // namespace legacy
