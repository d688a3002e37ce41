#include "display/TimelineLists.h"

#include <algorithm>

namespace display {

struct STElement {
    ScriptThread* timeline;
    STElement* next;
};

void NewScriptThreadList::add(ScriptThread* timeline)
{
    positions_[timeline] = entries_.size();
    entries_.push_back(timeline);
    ++live_;
}

void NewScriptThreadList::remove(ScriptThread* timeline)
{
    auto found = positions_.find(timeline);
    if (found == positions_.end() || found->second >= entries_.size() || entries_[found->second] != timeline)
        return;
    entries_[found->second] = nullptr;
    positions_.erase(found);
    --live_;
}

void NewScriptThreadList::clear()
{
    entries_.clear();
    positions_.clear();
    live_ = 0;
}

int32_t NewScriptThreadList::positionOf(const ScriptThread* timeline) const
{
    auto found = positions_.find(timeline);
    return found == positions_.end() ? -1 : int32_t(found->second);
}

void NewScriptThreadList::compactIfSparse()
{
    const size_t holes = entries_.size() - size_t(live_);
    if (entries_.empty() || holes * 10 / entries_.size() <= 2)
        return;
    size_t to = 0;
    for (ScriptThread* timeline : entries_) {
        if (!timeline)
            continue;
        positions_[timeline] = to;
        entries_[to++] = timeline;
    }
    entries_.resize(to);
}

NewScriptThreadList::Iterator::Iterator(NewScriptThreadList& list) : list_(list), position_(list.entries_.size())
{
    ++list_.iterators_;
}

NewScriptThreadList::Iterator::~Iterator()
{
    if (--list_.iterators_ == 0)
        list_.compactIfSparse();
}

ScriptThread* NewScriptThreadList::Iterator::next()
{
    while (position_ > 0) {
        --position_;
        if (position_ < list_.entries_.size() && list_.entries_[position_])
            return list_.entries_[position_];
    }
    return nullptr;
}

ScriptThreadList::~ScriptThreadList()
{
    while (head_) {
        STElement* next = head_->next;
        delete head_;
        head_ = next;
    }
}

void ScriptThreadList::add(ScriptThread* timeline)
{
    head_ = new STElement {timeline, head_};
}

void ScriptThreadList::remove(const ScriptThread* timeline)
{
    for (STElement** link = &head_; *link; link = &(*link)->next) {
        STElement* element = *link;
        if (element->timeline != timeline)
            continue;
        *link = element->next;
        for (Iterator* it : iterators_) {
            if (it->current_ == element)
                it->current_ = element->next;
        }
        delete element;
        return;
    }
}

bool ScriptThreadList::contains(const ScriptThread* timeline) const
{
    for (const STElement* element = head_; element; element = element->next) {
        if (element->timeline == timeline)
            return true;
    }
    return false;
}

ScriptThreadList::Iterator::Iterator(ScriptThreadList& list) : list_(list), current_(list.head_)
{
    list_.iterators_.push_back(this);
}

ScriptThreadList::Iterator::~Iterator()
{
    auto& all = list_.iterators_;
    all.erase(std::find(all.begin(), all.end(), this));
}

ScriptThread* ScriptThreadList::Iterator::next()
{
    if (!current_)
        return nullptr;
    ScriptThread* timeline = current_->timeline;
    current_ = current_->next;
    return timeline;
}

} // namespace display
