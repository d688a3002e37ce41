#pragma once

#include "gc/GCEventListener.h"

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
// with everything it reaches. A tree that script made, off the lists, goes when no object holds it.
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
    bool isBound(const display::SObject* node) const { return bound_.count(const_cast<display::SObject*>(node)) != 0; }
    // For the core's end: every bound node's object lets go of it through `unbindObject` (which
    // ends in `unbind`), then the trees script made are deleted, whether or not a node among them
    // still waits for its construction: nothing else would delete them.
    void releaseAll(void (*unbindObject)(display::SObject* node));
    // The display tree deleted the node: it is no longer a tree to watch.
    void forgetDestroyed(const display::SObject* node);

    void presweep() override;
    void postsweep() override;
    void postreap() override;

private:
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
    void deleteAbandonedTrees();

    display::DisplayTree& tree_;
    std::unordered_set<display::SObject*> bound_;
    // Owned trees that lost an object and still hold others or wait for a construction, checked at
    // the end of each sweep and reap: a timeline playing on off the lists may take a child with its
    // object away and leave the rest abandoned, which no unbinding would name again.
    std::unordered_set<display::SObject*> watchedTops_;
    // Nodes whose objects died since the last sweep or reap ended: their trees are watched from then on.
    std::unordered_set<display::SObject*> orphans_;
    bool releasing_ = false;
};

} // namespace player
