#pragma once

#include <cstddef>
#include <vector>

namespace display {

class SObject;

// Visits a run of siblings and their subtrees in document order, each object before its children, for
// walks whose visits run script. It holds each level's object as a recursive walk's frames would, and
// reads an object's first child and next sibling only when it moves on from there, so a visit that
// changes the tree sees the walk go on as a recursion would. The levels live on the heap: scripts nest
// objects deeper than any thread's stack.
class SubtreeWalk {
public:
    explicit SubtreeWalk(SObject* first) { levels_.push_back(first); }
    // The walk of root and its subtree alone, not of the siblings after it.
    static SubtreeWalk subtreeOf(SObject* root)
    {
        SubtreeWalk walk(root);
        walk.withSiblings_ = false;
        return walk;
    }

    // The next object, or null when the walk is over.
    SObject* next();
    // The walk passes over the children of the object next() returned last.
    void skipChildren() { descend_ = false; }
    // The number of objects from the run's level down to the last one returned, that one included.
    size_t depth() const { return levels_.size(); }

private:
    // The object after last on the run's level, or null where the walk covers one subtree.
    SObject* nextOnLevel(const SObject* last) const;

    std::vector<SObject*> levels_;
    bool withSiblings_ = true;
    bool returned_ = false;
    bool descend_ = true;
};

} // namespace display
