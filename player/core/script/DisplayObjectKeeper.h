#pragma once

#include "gc/GCEventListener.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace display {
class DisplayTree;
class SObject;
}

namespace vm {
class VMObject;
}

namespace player {

// The one link between a display node and its script object, and what keeps those objects alive:
// the node counts a reference to its object, and before each sweep every object of a tree that
// hangs on a display list, or of a tree off the lists that any marked object belongs to, is marked
// with everything it reaches. A tree that script made, off the lists, goes when no object holds it:
// the trees that lost objects are judged and deleted in bounded slices after the collection's pause
// (each frame, or at once in a whole collection), so that a collection which finds many objects
// dead does not pause for their trees.
class DisplayObjectKeeper final : public gc::GCEventListener {
public:
    DisplayObjectKeeper(gc::GC* collector, display::DisplayTree& tree);
    // Deletes the trees off the lists that script objects still hold.
    ~DisplayObjectKeeper() override;
    DisplayObjectKeeper(const DisplayObjectKeeper&) = delete;
    DisplayObjectKeeper& operator=(const DisplayObjectKeeper&) = delete;

    // Both sides of the link: the node names the object, which the node keeps alive. An object
    // bound before to the node loses its count.
    void bind(display::SObject* node, vm::VMObject* object);
    // The node forgets its object. objectAlive false: the object is being finalized, its count
    // is not touched, and its node's tree is deleted once no other object holds it.
    void unbind(display::SObject* node, bool objectAlive);
    static bool isBound(const display::SObject* node);
    // For the core's end: every bound node's object lets go of it through `unbindObject` (which
    // ends in `unbind`), then the trees script made are deleted, whether or not a node among them
    // still waits for its construction: nothing else would delete them.
    void releaseAll(void (*unbindObject)(display::SObject* node));
    // The display tree deleted the node: it is no longer a tree to watch.
    void forgetDestroyed(const display::SObject* node);

    // Judges the trees that lost objects and deletes those abandoned, until millis have passed
    // (negative: no limit). True when no such work is left.
    bool deleteAbandonedTrees(double millis);

    void presweep() override;
    void postsweep() override;
    void postreap() override;

private:
    // A node's keeperSlot: its index + 1 in bound_, or with this bit in orphans_; 0 in neither.
    static constexpr uint32_t kOrphanSlot = 0x80000000u;
    void list(display::SObject* node, bool orphan);
    void unlist(display::SObject* node);
    void forgetOrphans();
    void compactBound();

    static display::SObject* topOf(display::SObject* node);
    // The top is the root of a display list.
    static bool isListRoot(const display::SObject* top);
    // A tree off the lists whose top script made: the keeper deletes it when its objects are gone.
    static bool isOwnedTree(const display::SObject* top);
    // Only objects bound here count: other nodes' script objects are not the keeper's to judge.
    bool anyObjectMarked(const display::SObject* top) const;
    void markObjects(const display::SObject* top);
    // True when nothing below the top has a script object or awaits one.
    static bool isAbandoned(const display::SObject* top);
    void watch(display::SObject* top);
    void destroyOwnedTree(display::SObject* top);
    // The tops of the owned trees: those watched and those of bound nodes, each once.
    std::vector<display::SObject*> ownedTops() const;

    display::DisplayTree& tree_;
    // The nodes bound to an object, in no order (each knows its place), with holes where nodes
    // left until the next presweep or a compaction.
    std::vector<display::SObject*> bound_;
    size_t boundHoles_ = 0;
    // Owned trees that lost an object and still hold others or wait for a construction, judged again
    // after each sweep and reap: a timeline playing on off the lists may take a child with its object
    // away and leave the rest abandoned, which no unbinding would name again.
    std::unordered_set<display::SObject*> watchedTops_;
    // Nodes whose objects died and whose trees are not watched yet.
    std::vector<display::SObject*> orphans_;
    // The watched tops still to judge in this round, and whether a sweep or reap asked for a new round.
    std::vector<display::SObject*> toJudge_;
    bool judgementDue_ = false;
    bool releasing_ = false;
};

} // namespace player
