#pragma once

#include "display/Geometry.h"

#include <utility>
#include <vector>

namespace display {

class SObject;

// Visits root and its subtree in document order, each object before its children, with the matrix that
// places it: the placement for the root, and below it each object's own matrix on its parent's. For walks
// that only read the tree; the levels live on the heap, as scripts nest objects deeper than any stack.
class SubtreeMatrixWalk {
public:
    SubtreeMatrixWalk(const SObject& root, const MATRIX& placement) : root_(root) { levels_.emplace_back(&root, placement); }

    // The next object, or null when the walk is over.
    const SObject* next();
    // The matrix of the object next() returned last.
    const MATRIX& matrix() const { return levels_.back().second; }
    // The walk passes over the children of the object next() returned last.
    void skipChildren() { skipChildren_ = true; }

private:
    const SObject& root_;
    std::vector<std::pair<const SObject*, MATRIX>> levels_;
    bool started_ = false;
    bool skipChildren_ = false;
};

} // namespace display
