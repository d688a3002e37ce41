#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "RecordingPlayerServices.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace legacy {
namespace {

int g_released = 0;

void countObjectRelease(void*)
{
    ++g_released;
}

void nativeDoingNothing(LegacyNativeCall&) {}

ScriptAtom function(LegacyContext& context, NativeFunction native, std::int32_t word = 0)
{
    ScriptObject* object = context.newObject();
    object->makeNativeFunction(native, word);
    return LegacyContext::objectAtom(object);
}

TEST(ScriptObject, ResetEmptiesTheObjectAndReleasesItsNativeData)
{
    LegacyContext context(7);
    ScriptObject* base = context.newObject();
    ScriptObject* object = context.newObject();
    object->setProto(base);
    object->setMemberByName("a", ScriptAtom::makeIntegerWord(1));
    ASSERT_TRUE(object->addProperty(context.internUtf8Name("b"), function(context, &nativeDoingNothing), ScriptAtom::null()));
    ASSERT_TRUE(object->watch(context.internUtf8Name("c"), function(context, &nativeDoingNothing), ScriptAtom::makeIntegerWord(2)));
    object->makeAuxiliaryPrivate().nativeDataReleaser = &countObjectRelease;
    g_released = 0;
    object->reset();
    EXPECT_EQ(g_released, 1);
    EXPECT_TRUE(object->slots().empty());
    EXPECT_EQ(object->proto(), nullptr);
    EXPECT_EQ(object->findWatchRecord(context.internUtf8Name("c")), nullptr);
    EXPECT_EQ(object->findSlot(context.internUtf8Name("a")), nullptr);
    object->setMemberByName("a", ScriptAtom::makeIntegerWord(3));
    EXPECT_EQ(object->getMember("a"), ScriptAtom::makeIntegerWord(3)) << "the object works again after a reset";
}

// An object reads the shared defaults until it writes its own record: storing what it already
// holds writes nothing; the first real write gives it a record whose other fields are defaults.
TEST(ScriptObject, TheAuxiliaryRecordStaysSharedUntilAFieldChanges)
{
    LegacyContext context(7);
    ScriptObject* object = context.newObject();
    ScriptObject* other = context.newObject();
    EXPECT_TRUE(object->auxiliaryShared());
    EXPECT_EQ(&object->aux(), &other->aux()) << "one record for every object";
    object->setNativeData(nullptr, nullptr);
    object->setBindingName(ScriptAtom::undefined());
    object->reset();
    EXPECT_TRUE(object->auxiliaryShared()) << "nothing changed";

    int data = 0;
    g_released = 0;
    object->setNativeData(&data, &countObjectRelease);
    ASSERT_FALSE(object->auxiliaryShared());
    EXPECT_TRUE(other->auxiliaryShared());
    EXPECT_EQ(object->aux().nativeData, &data);
    EXPECT_EQ(object->aux().amfReferenceIndex, -1);
    EXPECT_EQ(object->aux().bindingName, ScriptAtom::undefined());
    EXPECT_FALSE(object->isFunction());
    EXPECT_EQ(other->aux().nativeData, nullptr) << "the shared record was not written";
    object->setNativeData(&data, &countObjectRelease);
    EXPECT_EQ(g_released, 0) << "the same record is not released";
}

TEST(ScriptObject, AccessorMembersCarryTheirRecord)
{
    LegacyContext context(6);
    ScriptObject* object = context.newObject();
    ScriptAtom name = context.internUtf8Name("size");
    ScriptAtom getter = function(context, &nativeDoingNothing, 1);
    ScriptAtom setter = function(context, &nativeDoingNothing, 2);
    EXPECT_FALSE(object->addProperty(name, getter, ScriptAtom::makeIntegerWord(2))) << "a setter must be null or callable";
    EXPECT_FALSE(object->addProperty(name, ScriptAtom::null(), setter)) << "a getter must be callable";
    ASSERT_TRUE(object->addProperty(name, getter, setter));
    ScriptSlot* slot = object->findSlot(name);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->attributes & ScriptSlot::kHasAccessor);
    EXPECT_TRUE(object->flags() & ScriptObject::kHasAccessors);
    ScriptWatchRecord* record = object->findWatchRecord(name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getter, getter);
    EXPECT_EQ(record->setter, setter);
    EXPECT_FALSE(object->unwatch(name)) << "a getter keeps its record";
}

// Watch callbacks that record their calls and answer a value of their own.
struct WatchLog {
    std::vector<ScriptAtom> names;
    std::vector<ScriptAtom> oldValues;
    std::vector<ScriptAtom> newValues;
    int depth = 0;
    int maxDepth = 0;
    ScriptObject* reassign = nullptr;
};
WatchLog* g_log = nullptr;

void loggingWatcher(LegacyNativeCall& call)
{
    g_log->names.push_back(call.arguments[0]);
    g_log->oldValues.push_back(call.arguments[1]);
    g_log->newValues.push_back(call.arguments[2]);
    ++g_log->depth;
    if (g_log->depth > g_log->maxDepth)
        g_log->maxDepth = g_log->depth;
    if (g_log->reassign)
        g_log->reassign->setMember(call.arguments[0], ScriptAtom::makeIntegerWord(g_log->depth));
    --g_log->depth;
    call.result = ScriptAtom::makeIntegerWord(call.arguments[2].integerValue() * 10);
}

TEST(ScriptObject, WatchCallbacksReplaceTheStoredValue)
{
    legacy_test::RecordingPlayerServices services;
    services.runNatives = true;
    LegacyContext context(7, &services);
    WatchLog log;
    g_log = &log;
    ScriptObject* object = context.newObject();
    ScriptAtom count = context.internUtf8Name("count");
    EXPECT_FALSE(object->watch(count, ScriptAtom::makeIntegerWord(5), ScriptAtom::undefined())) << "a number is no callback";
    ASSERT_TRUE(object->watch(count, function(context, &loggingWatcher), ScriptAtom::undefined()));
    object->setMember(count, ScriptAtom::makeIntegerWord(3));
    EXPECT_EQ(object->getMember("count"), ScriptAtom::makeIntegerWord(30));
    ASSERT_EQ(log.names.size(), 1u);
    EXPECT_EQ(log.names[0], count);
    EXPECT_EQ(log.oldValues[0], ScriptAtom::undefined());
    EXPECT_TRUE(object->unwatch(count));
    object->setMember(count, ScriptAtom::makeIntegerWord(4));
    EXPECT_EQ(object->getMember("count"), ScriptAtom::makeIntegerWord(4));
    EXPECT_EQ(log.names.size(), 1u);
}

TEST(ScriptObject, WatchesFollowTheCaseAndRecursionRulesOfTheVersion)
{
    for (int version : {6, 7}) {
        legacy_test::RecordingPlayerServices services;
        services.runNatives = true;
        LegacyContext context(version, &services);
        WatchLog log;
        g_log = &log;
        ScriptObject* object = context.newObject();
        ASSERT_TRUE(object->watch(context.internUtf8Name("Count"), function(context, &loggingWatcher), ScriptAtom::undefined()));
        object->setMemberByName("count", ScriptAtom::makeIntegerWord(1));
        if (version == 6) {
            EXPECT_EQ(log.names.size(), 1u) << "old content matches names without case";
        } else {
            EXPECT_TRUE(log.names.empty());
        }

        WatchLog nested;
        g_log = &nested;
        ScriptObject* target = context.newObject();
        nested.reassign = target;
        ScriptAtom value = context.internUtf8Name("value");
        ASSERT_TRUE(target->watch(value, function(context, &loggingWatcher), ScriptAtom::undefined()));
        target->setMember(value, ScriptAtom::makeIntegerWord(1));
        EXPECT_EQ(nested.maxDepth, version == 6 ? 1 : ScriptObject::kMaxWatchDepth + 1) << version;
    }
}

TEST(ScriptObject, AccessorsWithoutASetterStoreTheValue)
{
    legacy_test::RecordingPlayerServices services;
    services.runNatives = true;
    LegacyContext context(7, &services);
    ScriptObject* base = context.newObject();
    ScriptAtom size = context.internUtf8Name("size");
    ASSERT_TRUE(base->addProperty(size, function(context, &nativeDoingNothing), ScriptAtom::null()));
    ScriptObject* object = context.newObject();
    object->setMember(context.commonName(LegacyContext::kProtoName), LegacyContext::objectAtom(base));
    EXPECT_NE(object->setMember(size, ScriptAtom::makeIntegerWord(3)), nullptr);
    EXPECT_EQ(object->findSlot(size), nullptr) << "the inherited accessor takes the assignment";
    EXPECT_NE(base->setMember(size, ScriptAtom::makeIntegerWord(4)), nullptr);
    EXPECT_EQ(base->findSlot(size)->value, ScriptAtom::makeIntegerWord(4));
}

void growingWatcher(LegacyNativeCall& call)
{
    // Enough new members to move the slot buffer under the assignment that called us.
    for (int i = 0; i < 40; ++i)
        call.thisObject->setMemberByName(("grown" + std::to_string(i)).c_str(), ScriptAtom::makeIntegerWord(i));
    call.result = call.arguments[2];
}

TEST(ScriptObject, AssignmentsFindTheirSlotAgainAfterACallbackMovedTheBuffer)
{
    legacy_test::RecordingPlayerServices services;
    services.runNatives = true;
    LegacyContext context(7, &services);
    ScriptObject* object = context.newObject();
    ScriptAtom watched = context.internUtf8Name("watched");
    object->setMember(watched, ScriptAtom::makeIntegerWord(1));
    ASSERT_TRUE(object->watch(watched, function(context, &growingWatcher), ScriptAtom::undefined()));
    const std::uint32_t serial = object->bufferSerial();
    ScriptSlot* slot = object->setMember(watched, ScriptAtom::makeIntegerWord(2));
    EXPECT_NE(object->bufferSerial(), serial);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot, object->findSlot(watched));
    EXPECT_EQ(object->getMember("watched"), ScriptAtom::makeIntegerWord(2));
    EXPECT_EQ(object->getMember("grown39"), ScriptAtom::makeIntegerWord(39));
}

TEST(ScriptObject, BoundMembersKeepTheirBindingThroughAssignments)
{
    LegacyContext context(7);
    ScriptObject* object = context.newObject();
    const ScriptAtom bound = context.internUtf8Name("_level0:total");
    ScriptSlot* slot = object->setMemberByName("total", ScriptAtom::makeIntegerWord(1));
    ASSERT_NE(slot, nullptr);
    object->setSlotBindingName(*slot, bound);
    EXPECT_EQ(slot->value.bindingName(), bound);

    ScriptObject* held = context.newObject();
    slot = object->setMemberByName("total", LegacyContext::objectAtom(held));
    EXPECT_EQ(slot->value.bindingName(), bound);
    EXPECT_EQ(LegacyContext::asObject(slot->value), held);
    EXPECT_EQ(object->getMember("total").kind(), ScriptAtom::kObject);

    ScriptAtom elsewhere = ScriptAtom::makeIntegerWord(9);
    context.setBindingName(elsewhere, context.internUtf8Name("_level0:other"));
    slot = object->setMemberByName("plain", elsewhere);
    EXPECT_EQ(slot->value, ScriptAtom::makeIntegerWord(9)) << "an unbound member stores the plain value";

    ScriptSlot* total = object->findSlot(context.internUtf8Name("total"));
    object->setSlotBindingName(*total, ScriptAtom::undefined());
    EXPECT_EQ(total->value, LegacyContext::objectAtom(held));
}

TEST(HeapScriptNameHashTable, RebuildsGrowUnlessManyEntriesAreDeleted)
{
    LegacyContext context(7);
    std::vector<ScriptAtom> names;
    for (int i = 0; i < 14; ++i)
        names.push_back(context.internUtf8Name(("n" + std::to_string(i)).c_str()));
    HeapScriptNameHashTable growing(16);
    for (int i = 0; i < 12; ++i)
        growing.insert(names[i], &names[i], true);
    EXPECT_EQ(growing.capacity(), 16u);
    growing.insert(names[12], &names[12], true);
    EXPECT_EQ(growing.capacity(), 32u);

    HeapScriptNameHashTable reused(16);
    for (int i = 0; i < 12; ++i)
        reused.insert(names[i], &names[i], true);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(reused.remove(names[i], true));
    reused.insert(names[12], &names[12], true);
    EXPECT_EQ(reused.capacity(), 16u);
    for (int i = 5; i < 13; ++i)
        EXPECT_EQ(reused.lookup(names[i], true), &names[i]);
    EXPECT_EQ(reused.lookup(names[0], true), nullptr);
}

}  // namespace
}  // namespace legacy
