#include "DeepChain.h"

#include "display/SObject.h"
#include "display/SubtreeWalk.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace displaytest {
namespace {

using display::SObject;
using display::SubtreeWalk;

// a (a1 (a11), a2), b (b1), c under a root, each object named by its place.
struct SmallTree {
    std::vector<std::unique_ptr<SObject>> nodes;
    std::map<std::string, SObject*> named;
    SObject* root = add("root", nullptr);

    SmallTree()
    {
        for (const char* name : {"a", "b", "c"})
            add(name, root);
        for (const char* name : {"a1", "a2"})
            add(name, named["a"]);
        add("a11", named["a1"]);
        add("b1", named["b"]);
    }
    // Every node is deleted here, whatever links a test left: none is deleted through another.
    ~SmallTree()
    {
        for (auto& node : nodes)
            node->firstChild = node->nextSibling = nullptr;
    }
    SObject* add(const char* name, SObject* parent)
    {
        nodes.push_back(std::make_unique<SObject>());
        SObject* node = nodes.back().get();
        node->name = name;
        named[name] = node;
        if (parent) {
            node->parent = parent;
            SObject** link = &parent->firstChild;
            while (*link)
                link = &(*link)->nextSibling;
            *link = node;
        }
        return node;
    }
    // The names and depths the walk from a's run (or of a's subtree alone) meets, visit called on each
    // object as it is met.
    std::vector<std::string> walk(const std::function<void(SubtreeWalk&, SObject*)>& visit = {}, bool withSiblings = true)
    {
        std::vector<std::string> met;
        SubtreeWalk walk = withSiblings ? SubtreeWalk(named["a"]) : SubtreeWalk::subtreeOf(named["a"]);
        while (SObject* node = walk.next()) {
            met.push_back(node->name + "@" + std::to_string(walk.depth()));
            if (visit)
                visit(walk, node);
        }
        return met;
    }
};

TEST(SubtreeWalk, MeetsEachObjectBeforeItsChildrenAndPassesOverWhatItIsTold)
{
    SmallTree tree;
    EXPECT_EQ(tree.walk(), (std::vector<std::string> {"a@1", "a1@2", "a11@3", "a2@2", "b@1", "b1@2", "c@1"}));
    EXPECT_EQ(tree.walk([&](SubtreeWalk& walk, SObject* node) {
        if (node == tree.named["a1"] || node == tree.named["b"])
            walk.skipChildren();
    }),
              (std::vector<std::string> {"a@1", "a1@2", "a2@2", "b@1", "c@1"}));
    EXPECT_TRUE(SubtreeWalk(nullptr).next() == nullptr);

    EXPECT_EQ(tree.walk({}, false), (std::vector<std::string> {"a@1", "a1@2", "a11@3", "a2@2"}));
    EXPECT_EQ(tree.walk([](SubtreeWalk& walk, SObject*) { walk.skipChildren(); }, false), (std::vector<std::string> {"a@1"}));
}

// A visit runs script, which may add, unlink or move objects: the walk goes on from the objects it holds,
// as the frames of a recursion would, not from the moved object's new parent.
TEST(SubtreeWalk, AVisitThatChangesTheTreeSeesTheWalkGoOnAsARecursionWould)
{
    SmallTree tree;
    SObject* added = tree.add("added", nullptr);
    const std::vector<std::string> met = tree.walk([&](SubtreeWalk&, SObject* node) {
        if (node == tree.named["a"]) {
            added->parent = node;
            added->nextSibling = std::exchange(node->firstChild, added);
        } else if (node == tree.named["a11"] && node->parent == tree.named["a1"]) {
            tree.named["a1"]->firstChild = nullptr;
            node->parent = tree.named["c"];
            tree.named["c"]->firstChild = node;
        }
    });
    EXPECT_EQ(met, (std::vector<std::string> {"a@1", "added@2", "a1@2", "a11@3", "a2@2", "b@1", "b1@2", "c@1", "a11@2"}));
}

TEST(SubtreeWalk, GoesToTheBottomOfAChainDeeperThanAnyStack)
{
    SObject parent;
    DeepChain chain(&parent);
    SubtreeWalk walk(chain.top);
    size_t met = 0;
    while (walk.next())
        ++met;
    EXPECT_EQ(met, size_t(deepChainLength));
}

} // namespace
} // namespace displaytest
