#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"

#include <gtest/gtest.h>

namespace legacy {
namespace {

int g_released = 0;

void countRelease(void*)
{
    ++g_released;
}

TEST(ScriptObject, ResetEmptiesTheObjectAndReleasesItsNativeData)
{
    LegacyContext context(7);
    ScriptObject* base = context.newObject();
    ScriptObject* object = context.newObject();
    object->setProto(base);
    object->setMemberByName("a", ScriptAtom::makeIntegerWord(1));
    ASSERT_TRUE(object->setAccessor(context.internUtf8Name("b"), ScriptAtom::null(), ScriptAtom::undefined()));
    object->aux().watches.emplace(1, WatchRecord(ScriptAtom::null(), ScriptAtom::makeIntegerWord(2)));
    object->aux().nativeDataReleaser = &countRelease;
    g_released = 0;
    object->reset();
    EXPECT_EQ(g_released, 1);
    EXPECT_TRUE(object->slots().empty());
    EXPECT_EQ(object->proto(), nullptr);
    EXPECT_TRUE(object->aux().watches.empty());
    EXPECT_EQ(object->findSlot(context.internUtf8Name("a")), nullptr);
    object->setMemberByName("a", ScriptAtom::makeIntegerWord(3));
    EXPECT_EQ(object->getMember("a"), ScriptAtom::makeIntegerWord(3)) << "the object works again after a reset";
}

TEST(ScriptObject, AccessorMembersCarryTheirRecord)
{
    LegacyContext context(6);
    ScriptObject* object = context.newObject();
    ScriptAtom name = context.internUtf8Name("size");
    ASSERT_TRUE(object->setAccessor(name, ScriptAtom::makeIntegerWord(1), ScriptAtom::makeIntegerWord(2)));
    ScriptSlot* slot = object->findSlot(name);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->attributes & ScriptSlot::kHasAccessor);
    ASSERT_NE(slot->accessor, nullptr);
    EXPECT_EQ(slot->accessor->getter, ScriptAtom::makeIntegerWord(1));
    EXPECT_EQ(slot->accessor->setter, ScriptAtom::makeIntegerWord(2));
}

}  // namespace
}  // namespace legacy
