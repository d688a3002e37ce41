#pragma once

#include "display/NodeLinkWatcher.h"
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
// dead does not pause for their trees. Nodes that stand alone, the many a program makes and drops,
// are listed apart until the display tree links them: the pause before the sweep walks only the
// nodes in trees.
class DisplayObjectKeeper final : public gc::GCEventListener, display::NodeLinkWatcher {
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
    // is not touched, and its node's tree is deleted once no other object holds it; in a sweep the
    // node is reached only after the finalization, with the others of the objects that died.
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

    void linked(display::SObject* child) override;
    void unlinked(display::SObject* child, display::SObject* formerParent) override;

    void presweep() override;
    void postsweep() override;
    void postreap() override;

private:
    // A node's keeperSlot: its index + 1 in bound_, or with one of these bits in orphans_ or
    // alone_; 0 in none.
    static constexpr uint32_t kOrphanSlot = 0x80000000u;
    static constexpr uint32_t kAloneSlot = 0x40000000u;
    static constexpr uint32_t kSlotIndex = ~(kOrphanSlot | kAloneSlot);
    void list(display::SObject* node, uint32_t group);
    // Lists a bound node anew where it stands now, closing the holes of its new list when many.
    void regroup(display::SObject* node);
    void unlist(display::SObject* node);
    void forgetOrphans();
    // Closes the holes of bound_ or alone_.
    void compact(uint32_t group);
    void compactBound();
    // Bound nodes in no tree and at no list's root: no other node's object can keep theirs.
    static bool standsAlone(const display::SObject* node);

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
    // The unbinding of a finalized object's node.
    void unbindDead(display::SObject* node);
    void unbindDying();
    void destroyOwnedTree(display::SObject* top);
    // The tops of the owned trees: those watched and those of bound nodes, each once.
    std::vector<display::SObject*> ownedTops() const;

    display::DisplayTree& tree_;
    // The bound nodes in trees or at a list's root, in no order (each knows its place), with holes
    // where nodes left until the next presweep or a compaction.
    std::vector<display::SObject*> bound_;
    size_t boundHoles_ = 0;
    // The bound nodes that stood alone when bound or at the last presweep, with holes likewise.
    std::vector<display::SObject*> alone_;
    size_t aloneHoles_ = 0;
    // Owned trees that lost an object and still hold others or wait for a construction, judged again
    // after each sweep and reap: a timeline playing on off the lists may take a child with its object
    // away and leave the rest abandoned, which no unbinding would name again.
    std::unordered_set<display::SObject*> watchedTops_;
    // Nodes whose objects died and whose trees are not watched yet.
    std::vector<display::SObject*> orphans_;
    // The watched tops still to judge in this round, and whether a sweep or reap asked for a new round.
    std::vector<display::SObject*> toJudge_;
    // The nodes of the objects finalized in this sweep, unbound after it.
    std::vector<display::SObject*> dying_;
    bool judgementDue_ = false;
    // The presweep's number, which stamps the tops it found, and its tops still to keep.
    uint32_t presweeps_ = 0;
    std::vector<display::SObject*> presweepTops_;
    bool releasing_ = false;
};

} // namespace player
