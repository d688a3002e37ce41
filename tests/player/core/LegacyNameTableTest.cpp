#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCRoot.h"
#include "player/core/LegacyNameTable.h"
#include "tests/platform/HeapHostTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player {
namespace {

using legacy::ScriptAtom;

std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

class LegacyNameTableTest : public platform::host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        collector = gc::GC::create(gc::GCHeap::instance(), gc::CollectorSettings());
        scope = new gc::GCEnterScope(collector);
        table = new LegacyNameTable(collector);
    }
    void TearDown() override
    {
        delete table;
        delete scope;
        gc::GC::destroy(collector);
        HeapHostTest::TearDown();
    }

    ScriptAtom intern(const std::string& text) { return table->intern16(wide(text), 10); }
    // Interns the names while a root holds them, so that no collection (one at every allocation
    // in a stress build) deletes them before the table's arithmetic is read.
    void internKept(const char* prefix, int count)
    {
        std::vector<ScriptAtom> kept(static_cast<std::size_t>(count));
        gc::GCRoot root(collector, gc::GCRoot::kStackMemory, kept.data(), kept.size() * sizeof(ScriptAtom));
        for (int i = 0; i < count; ++i)
            kept[static_cast<std::size_t>(i)] = intern(prefix + std::to_string(i));
    }
    // The stack is not scanned, so only what a test roots explicitly survives.
    void collect() { collector->collect(false); }

    gc::GC* collector = nullptr;
    gc::GCEnterScope* scope = nullptr;
    LegacyNameTable* table = nullptr;
};

TEST_F(LegacyNameTableTest, InterningIsIdempotentAndACollectedSlotIsReused)
{
    ScriptAtom first = intern("abc");
    EXPECT_EQ(first.tag(), ScriptAtom::kNameTag);
    EXPECT_EQ(intern("abc"), first);
    EXPECT_NE(intern("abC"), first);
    EXPECT_EQ(table->liveCount(), 2u);

    std::u16string abc = wide("abc");
    uint32_t slot = table->findSlot(abc, LegacyNameTable::hash(abc), false);
    collect();
    EXPECT_EQ(table->liveCount(), 0u);
    EXPECT_EQ(table->deletedCount(), 2u);
    EXPECT_EQ(table->findSlot(abc, LegacyNameTable::hash(abc), false), slot) << "the deleted slot is taken again";
    intern("abc");
    EXPECT_EQ(table->deletedCount(), 1u);
    EXPECT_EQ(table->liveCount(), 1u);
}

TEST_F(LegacyNameTableTest, OldAndNewContentDifferOnlyOnWideCharacters)
{
    EXPECT_EQ(table->intern16(u"plain", 5), table->intern16(u"plain", 10));
    EXPECT_NE(table->intern16(u"caf\u00e9", 5), table->intern16(u"caf\u00e9", 10));
    EXPECT_EQ(table->internCString("caf\xc3\xa9", 10), table->intern16(u"caf\u00e9", 10)) << "UTF-8 from version 6";
    EXPECT_EQ(table->internCString("", 10), table->intern16(u"", 10));
}

TEST_F(LegacyNameTableTest, DecimalTextsCarryTheirInteger)
{
    struct Case
    {
        const char* text;
        bool hasInteger;
        int32_t integer;
    } cases[] = {{"42", true, 42}, {"042", true, 42}, {"-7", true, -7}, {"4x", false, 0},
                 {"", false, 0}, {"-", false, 0}, {"2147483648", false, 0}};
    for (const Case& c : cases) {
        LegacyString16* string = LegacyNameTable::stringOf(intern(c.text));
        EXPECT_EQ(string->hasInteger, c.hasInteger) << c.text;
        if (c.hasInteger) {
            EXPECT_EQ(string->integer, c.integer) << c.text;
        }
    }
}

TEST_F(LegacyNameTableTest, RebuildsWhenLiveAndDeletedReach819Of1024)
{
    // 818 names leave the table as it is; the search after the 819th doubles it (over 512 live).
    std::vector<ScriptAtom> kept(819);
    gc::GCRoot root(collector, gc::GCRoot::kStackMemory, kept.data(), kept.size() * sizeof(ScriptAtom));
    for (int i = 0; i < 818; ++i)
        kept[static_cast<std::size_t>(i)] = intern("n" + std::to_string(i));
    EXPECT_EQ(table->slotCount(), 1024u);
    kept[818] = intern("n818");
    EXPECT_EQ(table->slotCount(), 1024u);
    intern("n0");
    EXPECT_EQ(table->slotCount(), 2048u);
    EXPECT_EQ(intern("n500"), intern("n500"));
    EXPECT_EQ(table->liveCount(), 819u);
}

TEST_F(LegacyNameTableTest, MostlyDeletedTableIsCleanedAtTheSameSize)
{
    internKept("d", 819);
    collect();
    ASSERT_EQ(table->deletedCount(), 819u);
    intern("fresh");
    EXPECT_EQ(table->slotCount(), 1024u);
    EXPECT_EQ(table->deletedCount(), 0u);
    EXPECT_EQ(table->liveCount(), 1u);
}

TEST_F(LegacyNameTableTest, SmallIntegerNamesAreCachedAndTheCacheGrowsByAQuarter)
{
    ScriptAtom name = table->numberName(99, 10);
    EXPECT_EQ(name, intern("99"));
    EXPECT_TRUE(table->isCached(99));
    EXPECT_EQ(table->integerCacheSize(), 100);
    table->numberName(100, 10);
    EXPECT_EQ(table->integerCacheSize(), 125);
    EXPECT_TRUE(table->isCached(100));
    EXPECT_TRUE(table->isCached(99)) << "entries survive the growth";
    table->numberName(200, 10);
    EXPECT_EQ(table->integerCacheSize(), 125);
    EXPECT_FALSE(table->isCached(200));
    EXPECT_EQ(table->numberName(-3, 10), intern("-3"));
    collect();
    EXPECT_FALSE(table->isCached(99)) << "a collected name leaves the cache";
}

} // namespace
} // namespace player
