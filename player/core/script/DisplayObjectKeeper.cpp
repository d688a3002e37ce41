#include "player/core/script/DisplayObjectKeeper.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "gc/TickClock.h"
#include "vm/objects/VMObject.h"

#include <algorithm>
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
    tree_.setLinkWatcher(this);
}

DisplayObjectKeeper::~DisplayObjectKeeper()
{
    if (tree_.linkWatcher() == this)
        tree_.setLinkWatcher(nullptr);
    const std::vector<display::SObject*> tops = ownedTops();
    // The objects go with the keeper: no node keeps a link to one, so the display list takes
    // down what remains on it, and a tree destroyed here is not destroyed again by an unbinding.
    for (std::vector<display::SObject*>* nodes : {&bound_, &alone_}) {
        for (display::SObject* node : *nodes) {
            if (!node)
                continue;
            node->setScriptObject(nullptr);
            node->keeperSlot = 0;
        }
        nodes->clear();
    }
    watchedTops_.clear();
    toJudge_.clear();
    forgetOrphans();
    for (display::SObject* top : tops)
        tree_.destroyTree(top);
}

bool DisplayObjectKeeper::isBound(const display::SObject* node)
{
    return node->keeperSlot && !(node->keeperSlot & kOrphanSlot);
}

void DisplayObjectKeeper::list(display::SObject* node, uint32_t group)
{
    std::vector<display::SObject*>& nodes = group == kOrphanSlot ? orphans_ : group == kAloneSlot ? alone_ : bound_;
    nodes.push_back(node);
    node->keeperSlot = uint32_t(nodes.size()) | group;
}

void DisplayObjectKeeper::unlist(display::SObject* node)
{
    const uint32_t slot = node->keeperSlot;
    if (!slot)
        return;
    node->keeperSlot = 0;
    if (!(slot & kOrphanSlot)) {
        // A finalizer unbinds a dead object's node, many of them in one pause: leaving a hole
        // touches no other node.
        if (slot & kAloneSlot) {
            alone_[(slot & kSlotIndex) - 1] = nullptr;
            ++aloneHoles_;
        } else {
            bound_[slot - 1] = nullptr;
            ++boundHoles_;
        }
        return;
    }
    display::SObject* last = orphans_.back();
    orphans_[(slot & kSlotIndex) - 1] = last;
    orphans_.pop_back();
    if (last != node)
        last->keeperSlot = slot;
}

void DisplayObjectKeeper::compact(uint32_t group)
{
    std::vector<display::SObject*>& nodes = group == kAloneSlot ? alone_ : bound_;
    size_t kept = 0;
    for (display::SObject* node : nodes) {
        if (!node)
            continue;
        nodes[kept++] = node;
        node->keeperSlot = uint32_t(kept) | group;
    }
    nodes.resize(kept);
    (group == kAloneSlot ? aloneHoles_ : boundHoles_) = 0;
}

void DisplayObjectKeeper::compactBound()
{
    compact(0);
    compact(kAloneSlot);
}

bool DisplayObjectKeeper::standsAlone(const display::SObject* node)
{
    return !node->parent && !node->firstChild && !isListRoot(node);
}

void DisplayObjectKeeper::regroup(display::SObject* node)
{
    constexpr size_t kFewestHolesCompacted = 64;
    const uint32_t group = standsAlone(node) ? kAloneSlot : 0;
    if (isBound(node) && (node->keeperSlot & kAloneSlot) == group)
        return;
    unlist(node);
    const size_t holes = group ? aloneHoles_ : boundHoles_;
    if (holes > kFewestHolesCompacted && holes > (group ? alone_ : bound_).size() / 2)
        compact(group);
    list(node, group);
}

void DisplayObjectKeeper::linked(display::SObject* child)
{
    for (display::SObject* node : {child, child->parent}) {
        if (node && (node->keeperSlot & kAloneSlot))
            regroup(node);
    }
}

void DisplayObjectKeeper::unlinked(display::SObject* child, display::SObject* formerParent)
{
    for (display::SObject* node : {child, formerParent}) {
        if (node && isBound(node) && !(node->keeperSlot & kAloneSlot) && standsAlone(node))
            regroup(node);
    }
}

void DisplayObjectKeeper::forgetOrphans()
{
    for (display::SObject* node : orphans_)
        node->keeperSlot = 0;
    orphans_.clear();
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
    for (const std::vector<display::SObject*>* nodes : {&bound_, &alone_}) {
        for (display::SObject* node : *nodes) {
            if (node)
                add(node);
        }
    }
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
    if (previous) {
        previous->decrementRef();
        return;
    }
    // A node whose object died gets another before its tree was judged.
    unlist(node);
    regroup(node);
}

void DisplayObjectKeeper::releaseAll(void (*unbindObject)(display::SObject* node))
{
    const std::vector<display::SObject*> tops = ownedTops();
    compactBound();
    std::vector<display::SObject*> nodes(bound_);
    nodes.insert(nodes.end(), alone_.begin(), alone_.end());
    // A reap during the unbinding must not delete a tree of `tops` before its turn.
    watchedTops_.clear();
    toJudge_.clear();
    forgetOrphans();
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
    // Still listed only when the node goes before its object's unbinding.
    unlist(const_cast<display::SObject*>(node));
    // A finalizer that deletes nodes in the sweep may delete one whose object died before it.
    if (!dying_.empty())
        dying_.erase(std::remove(dying_.begin(), dying_.end(), node), dying_.end());
    if (!watchedTops_.empty())
        watchedTops_.erase(const_cast<display::SObject*>(node));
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

void DisplayObjectKeeper::unbindDead(display::SObject* node)
{
    if (!isBound(node))
        return;
    unlist(node);
    node->setScriptObject(nullptr);
    // Other objects of the tree may die in the same sweep: its tree is found and judged after
    // the sweep, with those of the others, each walked once.
    if (!releasing_)
        list(node, kOrphanSlot);
}

void DisplayObjectKeeper::unbindDying()
{
    // The finalizers run object by object, each node a miss of its own: here the nodes are
    // fetched ahead, so that the misses overlap.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < dying_.size(); ++i) {
        if (i + kAhead < dying_.size()) {
            // The slot and the link to the object, at the node's end.
            const display::SObject* ahead = dying_[i + kAhead];
            __builtin_prefetch(&ahead->keeperSlot, 1);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead + 1) - 1, 1);
        }
        unbindDead(dying_[i]);
    }
    dying_.clear();
}

void DisplayObjectKeeper::unbind(display::SObject* node, bool objectAlive)
{
    if (!objectAlive) {
        // No script runs in the sweep's pause, and the node's tree is judged after it anyway.
        if (collector()->sweeping())
            dying_.push_back(node);
        else
            unbindDead(node);
        return;
    }
    if (!isBound(node))
        return;
    vm::VMObject* object = objectOf(node);
    unlist(node);
    node->setScriptObject(nullptr);
    if (releasing_) {
        object->decrementRef();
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
    // The tops found in this pass carry its number: each is taken once, with no table to look up.
    if (++presweeps_ == 0)
        presweeps_ = 1;
    std::vector<display::SObject*>& tops = presweepTops_;
    tops.clear();
    // The holes close on the way: every node is read here anyway, ahead of its turn.
    constexpr size_t kPrefetchDistance = 8;
    size_t listed = 0;
    for (size_t i = 0; i < bound_.size(); ++i) {
        if (i + kPrefetchDistance < bound_.size() && bound_[i + kPrefetchDistance])
            __builtin_prefetch(&bound_[i + kPrefetchDistance]->parent);
        display::SObject* node = bound_[i];
        if (!node)
            continue;
        bound_[listed++] = node;
        node->keeperSlot = uint32_t(listed);
        // A node alone is a tree of one object, which the rule keeps only as a list's root: one
        // taken out of its tree since is listed with those alone again.
        if (!node->parent && !node->firstChild) {
            if (isListRoot(node)) {
                collector()->markNow(objectOf(node));
            } else {
                --listed;
                list(node, kAloneSlot);
            }
            continue;
        }
        // Every node climbed through carries the pass's number too, and the climb stops at the
        // first one that does: its tree's top is taken already, so a deep tree is climbed once a
        // pass, not once for each of its nodes.
        display::SObject* up = node;
        while (up->keeperVisit != presweeps_ && up->parent) {
            up->keeperVisit = presweeps_;
            up = up->parent;
        }
        if (up->keeperVisit != presweeps_) {
            up->keeperVisit = presweeps_;
            tops.push_back(up);
        }
    }
    bound_.resize(listed);
    boundHoles_ = 0;
    // Marking one tree's objects may reach an object of another tree: repeat until nothing new.
    for (bool progress = true; progress;) {
        progress = false;
        for (size_t i = 0; i < tops.size();) {
            display::SObject* top = tops[i];
            if (!isListRoot(top) && !anyObjectMarked(top)) {
                ++i;
                continue;
            }
            // Kept: it leaves the tops to judge.
            tops[i] = tops.back();
            tops.pop_back();
            markObjects(top);
            progress = true;
        }
    }
    tops.clear();
}

bool DisplayObjectKeeper::isAbandoned(const display::SObject* top)
{
    for (const display::SObject* node = top; node; node = node->nextInSubtree(top)) {
        if (node->scriptObject() || (node->flags & display::SObject::AwaitingConstruction))
            return false;
    }
    return true;
}

bool DisplayObjectKeeper::deleteAbandonedTrees(double millis)
{
    constexpr uint32_t kStepsPerClockCheck = 32;
    const uint64_t deadline = millis < 0 ? 0 : gc::platformWorkTicks() + gc::millisToTicks(millis);
    uint32_t steps = 0;
    auto timeIsUp = [&] { return deadline && ++steps % kStepsPerClockCheck == 0 && gc::platformWorkTicks() >= deadline; };
    // Every orphan's tree is found before any tree goes, while the tops found stay good.
    TreeTops treeTops;
    while (!orphans_.empty()) {
        display::SObject* node = orphans_.back();
        unlist(node);
        if (display::SObject* top = node->parent ? treeTops.of(node) : node; isOwnedTree(top)) {
            watch(top);
            judgementDue_ = true;
        }
        if (timeIsUp())
            return false;
    }
    // A round judges every watched top once; a sweep or reap, or a tree newly watched, asks for
    // another after it.
    for (;;) {
        if (toJudge_.empty()) {
            if (!judgementDue_)
                return true;
            toJudge_.assign(watchedTops_.begin(), watchedTops_.end());
            judgementDue_ = false;
            continue;
        }
        display::SObject* top = toJudge_.back();
        toJudge_.pop_back();
        // Deleting a tree forgets its nodes here: one deleted along the way (a top put under
        // another since) has left the set.
        if (!watchedTops_.count(top))
            continue;
        if (top->parent || !isOwnedTree(top))
            // Put back on a list or under a parent: no longer this keeper's to delete.
            watchedTops_.erase(top);
        else if (isAbandoned(top))
            destroyOwnedTree(top);
        if (timeIsUp())
            return false;
    }
}

void DisplayObjectKeeper::postsweep()
{
    unbindDying();
    judgementDue_ = true;
    // A whole collection is one pause anyway, and its caller expects the dead trees gone after it.
    if (collector()->collectingAll())
        deleteAbandonedTrees(-1);
}

void DisplayObjectKeeper::postreap()
{
    judgementDue_ = true;
}

} // namespace player
