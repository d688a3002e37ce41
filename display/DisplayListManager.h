#pragma once

#include <vector>

namespace display {

class DisplayList;
class DisplayListIterator;

// The display lists of all windows, newest first. Walks that run while a list is added or
// removed end rather than being repaired.
class DisplayListManager {
public:
    DisplayListManager() = default;
    ~DisplayListManager();
    DisplayListManager(const DisplayListManager&) = delete;
    DisplayListManager& operator=(const DisplayListManager&) = delete;

    void add(DisplayList* list);
    void remove(DisplayList* list);

private:
    friend class DisplayListIterator;
    struct Element {
        DisplayList* list;
        Element* next;
    };

    void endWalks();

    Element* head_ = nullptr;
    std::vector<DisplayListIterator*> iterators_;
};

class DisplayListIterator {
public:
    DisplayListIterator(DisplayListManager& manager, bool registered);
    ~DisplayListIterator();
    DisplayListIterator(const DisplayListIterator&) = delete;
    DisplayListIterator& operator=(const DisplayListIterator&) = delete;

    DisplayList* next();
    void rewind() { current_ = manager_.head_; }

private:
    friend class DisplayListManager;
    DisplayListManager& manager_;
    DisplayListManager::Element* current_;
    bool registered_;
};

} // namespace display
