#include "display/SubtreeMatrixWalk.h"

#include "display/SObject.h"

namespace display {

const SObject* SubtreeMatrixWalk::next()
{
    if (!started_) {
        started_ = true;
        return &root_;
    }
    const SObject* node = levels_.back().first->nextInSubtree(&root_, std::exchange(skipChildren_, false));
    if (!node)
        return nullptr;
    while (levels_.back().first != node->parent)
        levels_.pop_back();
    MATRIX own = node->matrix, outer = levels_.back().second;
    levels_.emplace_back(node, MATRIX::concat(own, outer));
    return node;
}

} // namespace display
