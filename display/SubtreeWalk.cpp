#include "display/SubtreeWalk.h"

#include "display/SObject.h"

namespace display {

SObject* SubtreeWalk::next()
{
    if (returned_) {
        SObject* last = levels_.back();
        if (descend_)
            levels_.push_back(last->firstChild);
        else
            levels_.back() = nextOnLevel(last);
        returned_ = false;
        descend_ = true;
    }
    while (!levels_.empty()) {
        if (SObject* object = levels_.back()) {
            returned_ = true;
            return object;
        }
        levels_.pop_back();
        if (!levels_.empty())
            levels_.back() = nextOnLevel(levels_.back());
    }
    return nullptr;
}

SObject* SubtreeWalk::nextOnLevel(const SObject* last) const
{
    return withSiblings_ || levels_.size() > 1 ? last->nextSibling : nullptr;
}

} // namespace display
