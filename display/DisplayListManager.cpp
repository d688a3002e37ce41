#include "display/DisplayListManager.h"

#include <algorithm>

namespace display {

DisplayListManager::~DisplayListManager()
{
    while (head_) {
        Element* next = head_->next;
        delete head_;
        head_ = next;
    }
}

void DisplayListManager::endWalks()
{
    for (DisplayListIterator* it : iterators_)
        it->current_ = nullptr;
}

void DisplayListManager::add(DisplayList* list)
{
    head_ = new Element {list, head_};
    endWalks();
}

void DisplayListManager::remove(DisplayList* list)
{
    endWalks();
    for (Element** link = &head_; *link; link = &(*link)->next) {
        if ((*link)->list == list) {
            Element* gone = *link;
            *link = gone->next;
            delete gone;
            return;
        }
    }
}

DisplayListIterator::DisplayListIterator(DisplayListManager& manager, bool registered)
    : manager_(manager), current_(manager.head_), registered_(registered)
{
    if (registered_)
        manager_.iterators_.push_back(this);
}

DisplayListIterator::~DisplayListIterator()
{
    if (!registered_)
        return;
    auto& list = manager_.iterators_;
    list.erase(std::find(list.begin(), list.end(), this));
}

DisplayList* DisplayListIterator::next()
{
    if (!current_)
        return nullptr;
    DisplayList* list = current_->list;
    current_ = current_->next;
    return list;
}

} // namespace display
