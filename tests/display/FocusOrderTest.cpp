#include "PointerFixtures.h"

#include "display/FocusNavigation.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

std::vector<std::string> namesOf(const std::vector<display::DisplayList::TabEntry>& order)
{
    std::vector<std::string> names;
    for (const auto& entry : order)
        names.push_back(entry.object->name);
    return names;
}

TEST(FocusOrder, GeometricKeysFromTheDeviceBounds)
{
    // Device units are 5 twips: the buttons start at (0, 0), (3000, 0) and (0, 100).
    PointerStage s("place push 1 name \"first\" at 0 0\nplace push 2 name \"second\" at 15000 0\n"
                   "place push 3 name \"third\" at 0 500\nplace box 4 name \"shape\" at 0 0\n");
    const auto order = s.list().buildTabOrder();
    ASSERT_EQ(namesOf(order), (std::vector<std::string> {"first", "third", "second"}));
    EXPECT_EQ(order[0].key, 0);
    EXPECT_EQ(order[1].key, 200);
    EXPECT_EQ(order[2].key, 1000);
}

TEST(FocusOrder, OneTabIndexAnywhereLimitsTheOrderToIndexedObjects)
{
    PointerStage s("place push 1 name \"a\" at 0 0\nplace push 2 name \"b\" at 1000 0\nplace holder 3 name \"plain\" at 0 0\n"
                   "place push 4 name \"c\" at 2000 0\n");
    s.named("c")->setTabIndex(5);
    s.named("a")->setTabIndex(9);
    EXPECT_EQ(namesOf(s.list().buildTabOrder()), (std::vector<std::string> {"c", "a"}));

    PointerStage invisibleOnly("place push 1 name \"a\" at 0 0\nplace holder 2 name \"h\" at 0 0\n");
    display::SObject* h = invisibleOnly.named("h");
    h->setTabIndex(1);
    h->flags &= ~display::SObject::Visible;
    bool indexed = false;
    std::vector<display::SObject*> list;
    EXPECT_EQ(display::collectTabObjects(invisibleOnly.root(), indexed, list), 0) << "an invisible indexed object still switches modes";
    EXPECT_TRUE(indexed);
}

TEST(FocusOrder, TabEnabledAndTabChildren)
{
    PointerStage s("place push 1 name \"a\" at 0 0\nplace nest 2 name \"n\" at 1000 0\n");
    display::SObject* inner = s.named("n")->firstChild;
    inner->name = "inner";
    inner->setTabIndex(-1);
    s.queries.properties["inner.tabEnabled"] = true;
    EXPECT_EQ(namesOf(s.list().buildTabOrder()), (std::vector<std::string> {"a", "inner"}));
    s.queries.properties["n.tabChildren"] = false;
    EXPECT_EQ(namesOf(s.list().buildTabOrder()), (std::vector<std::string> {"a"}));
    s.queries.properties["a.tabEnabled"] = false;
    EXPECT_TRUE(s.list().buildTabOrder().empty());
}

} // namespace
} // namespace displaytest
