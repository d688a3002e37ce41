#pragma once

#include <cstdint>

namespace display {
class SObject;
struct DisplayObjectHandle;
}

namespace legacy {

// The display objects a capture device shows its output on, each at most once. Objects are named
// through their weak handles, so the list keeps none alive; an entry whose object died stays
// until removed and answers null. Each entry's back-reference word, owned by the consumer, is
// cleared when the entry goes.
class DisplayConsumerList {
public:
    struct Entry {
        Entry* next = nullptr;
        display::DisplayObjectHandle* handle = nullptr;
        intptr_t* backReference = nullptr;
    };

    DisplayConsumerList() = default;
    ~DisplayConsumerList() { clear(); }
    DisplayConsumerList(const DisplayConsumerList&) = delete;
    DisplayConsumerList& operator=(const DisplayConsumerList&) = delete;

    // Nothing changes when an entry already names the object.
    void add(display::SObject* object, intptr_t* backReference);
    void remove(display::SObject* object);
    // The entry whose back-reference word that is leaves (its object alive or not); the object it
    // named, null when it died or no entry has the word.
    display::SObject* removeReference(const intptr_t* backReference);
    void clear();
    Entry* head() const { return head_; }

    // The entry's object, or null once it died.
    static display::SObject* objectOf(const Entry* entry);
    static void setObject(Entry* entry, display::SObject* object);

private:
    static void destroy(Entry* entry);

    Entry* head_ = nullptr;
};

} // namespace legacy
