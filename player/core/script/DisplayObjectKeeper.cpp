#include "player/core/script/DisplayObjectKeeper.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "vm/objects/VMObject.h"

#include <unordered_map>

namespace player {

namespace {

vm::VMObject* objectOf(const display::SObject* node)
{
    return reinterpret_cast<vm::VMObject*>(node->scriptObject());
}

// The tops of many nodes' trees in time linear in the nodes passed on the way up: a walk stops at a node
// whose top an earlier walk found, so the nodes of a deep tree are not walked again for each of them.
// Good while the tree does not change.
class TreeTops {
public:
    display::SObject* of(display::SObject* node)
    {
        path_.clear();
        display::SObject* top = node;
        for (;;) {
            if (auto found = tops_.find(top); found != tops_.end()) {
                top = found->second;
                break;
            }
            path_.push_back(top);
            if (!top->parent)
                break;
            top = top->parent;
        }
        for (display::SObject* passed : path_)
            tops_.emplace(passed, top);
        return top;
    }

private:
    std::unordered_map<display::SObject*, display::SObject*> tops_;
    std::vector<display::SObject*> path_;
};

} // namespace

DisplayObjectKeeper::DisplayObjectKeeper(gc::GC* collector, display::DisplayTree& tree)
    : gc::GCEventListener(collector)
    , tree_(tree)
{
}

DisplayObjectKeeper::~DisplayObjectKeeper()
{
    const std::vector<display::SObject*> tops = ownedTops();
    // The objects go with the keeper: no node keeps a link to one, so the display list takes
    // down what remains on it, and a tree destroyed here is not destroyed again by an unbinding.
    for (display::SObject* node : bound_)
        node->setScriptObject(nullptr);
    bound_.clear();
    watchedTops_.clear();
    orphans_.clear();
    for (display::SObject* top : tops)
        tree_.destroyTree(top);
}

std::vector<display::SObject*> DisplayObjectKeeper::ownedTops() const
{
    std::vector<display::SObject*> tops;
    std::unordered_set<display::SObject*> seen;
    TreeTops treeTops;
    auto add = [&](display::SObject* node) {
        display::SObject* top = treeTops.of(node);
        if (isOwnedTree(top) && seen.insert(top).second)
            tops.push_back(top);
    };
    for (display::SObject* top : watchedTops_)
        add(top);
    for (display::SObject* node : orphans_)
        add(node);
    for (display::SObject* node : bound_)
        add(node);
    return tops;
}

void DisplayObjectKeeper::bind(display::SObject* node, vm::VMObject* object)
{
    vm::VMObject* previous = isBound(node) ? objectOf(node) : nullptr;
    if (previous == object)
        return;
    // The object takes the place of the previous one at once: the node is never left without an
    // object, so its tree is not taken for abandoned.
    node->setScriptObject(reinterpret_cast<display::ScriptDisplayObject*>(object));
    object->incrementRef();
    if (previous)
        previous->decrementRef();
    else
        bound_.insert(node);
}

void DisplayObjectKeeper::releaseAll(void (*unbindObject)(display::SObject* node))
{
    const std::vector<display::SObject*> tops = ownedTops();
    const std::vector<display::SObject*> nodes(bound_.begin(), bound_.end());
    // A reap during the unbinding must not delete a tree of `tops` before its turn.
    watchedTops_.clear();
    orphans_.clear();
    releasing_ = true;
    for (display::SObject* node : nodes) {
        if (isBound(node))
            unbindObject(node);
    }
    releasing_ = false;
    for (display::SObject* top : tops)
        tree_.destroyTree(top);
}

void DisplayObjectKeeper::forgetDestroyed(const display::SObject* node)
{
    watchedTops_.erase(const_cast<display::SObject*>(node));
    orphans_.erase(const_cast<display::SObject*>(node));
}

void DisplayObjectKeeper::destroyOwnedTree(display::SObject* top)
{
    watchedTops_.erase(top);
    tree_.destroyTree(top);
}

void DisplayObjectKeeper::watch(display::SObject* top)
{
    watchedTops_.insert(top);
}

void DisplayObjectKeeper::unbind(display::SObject* node, bool objectAlive)
{
    if (!bound_.erase(node))
        return;
    vm::VMObject* object = objectOf(node);
    node->setScriptObject(nullptr);
    if (releasing_) {
        if (objectAlive)
            object->decrementRef();
        return;
    }
    if (!objectAlive) {
        // Other objects of the tree may die in the same sweep: its tree is found and judged when the
        // sweep ends, with those of the others, each walked once.
        orphans_.insert(node);
        return;
    }
    // A node destroyed with its subtree has the teardown's top above it: the walk up starts there, so a
    // deep tree's teardown does not walk its depth again for each node.
    display::SObject* tornDownFrom = tree_.teardownTopOf(node);
    display::SObject* top = topOf(tornDownFrom ? tornDownFrom : node);
    if (!isOwnedTree(top))
        return;
    object->decrementRef();
    if (isAbandoned(top))
        destroyOwnedTree(top);
    else
        watch(top);
}

bool DisplayObjectKeeper::isOwnedTree(const display::SObject* top)
{
    // Script-made trees, and objects a timeline placed and then took off its list, which only their
    // script object still holds: nothing else deletes either.
    const bool leftByTimeline = (top->flags & display::SObject::Detached) && top->timeline;
    return !isListRoot(top) && ((top->flags & display::SObject::CreatedByScript) || leftByTimeline);
}

display::SObject* DisplayObjectKeeper::topOf(display::SObject* node)
{
    while (node->parent)
        node = node->parent;
    return node;
}

bool DisplayObjectKeeper::isListRoot(const display::SObject* top)
{
    const display::DisplayList* list = top->displayList();
    return list && list->root() == top;
}

bool DisplayObjectKeeper::anyObjectMarked(const display::SObject* top) const
{
    for (const display::SObject* node = top; node; node = node->nextInSubtree(top)) {
        if (isBound(node)) {
            const vm::VMObject* object = objectOf(node);
            if (gc::GC::isMarked(object) || gc::GC::isQueued(object))
                return true;
        }
    }
    return false;
}

void DisplayObjectKeeper::markObjects(const display::SObject* top)
{
    for (const display::SObject* node = top; node; node = node->nextInSubtree(top)) {
        if (isBound(node))
            collector()->markNow(objectOf(node));
    }
}

void DisplayObjectKeeper::presweep()
{
    std::vector<display::SObject*> tops;
    std::unordered_set<display::SObject*> seen;
    TreeTops treeTops;
    for (display::SObject* node : bound_) {
        display::SObject* top = treeTops.of(node);
        if (seen.insert(top).second)
            tops.push_back(top);
    }
    // Marking one tree's objects may reach an object of another tree: repeat until nothing new.
    std::unordered_set<display::SObject*> kept;
    for (bool progress = true; progress;) {
        progress = false;
        for (display::SObject* top : tops) {
            if (kept.count(top) || (!isListRoot(top) && !anyObjectMarked(top)))
                continue;
            kept.insert(top);
            markObjects(top);
            progress = true;
        }
    }
}

bool DisplayObjectKeeper::isAbandoned(const display::SObject* top)
{
    for (const display::SObject* node = top; node; node = node->nextInSubtree(top)) {
        if (node->scriptObject() || (node->flags & display::SObject::AwaitingConstruction))
            return false;
    }
    return true;
}

void DisplayObjectKeeper::deleteAbandonedTrees()
{
    TreeTops treeTops;
    for (display::SObject* node : orphans_) {
        if (display::SObject* top = treeTops.of(node); isOwnedTree(top))
            watch(top);
    }
    orphans_.clear();
    const std::vector<display::SObject*> tops(watchedTops_.begin(), watchedTops_.end());
    for (display::SObject* top : tops) {
        // Deleting a tree forgets its nodes here: one deleted along the way (a top put under
        // another since) has left the set.
        if (!watchedTops_.count(top))
            continue;
        if (top->parent || !isOwnedTree(top))
            // Put back on a list or under a parent: no longer this keeper's to delete.
            watchedTops_.erase(top);
        else if (isAbandoned(top))
            destroyOwnedTree(top);
    }
}

void DisplayObjectKeeper::postsweep()
{
    deleteAbandonedTrees();
}

void DisplayObjectKeeper::postreap()
{
    deleteAbandonedTrees();
}

} // namespace player
