#pragma once

#include "vm/core/TracedList.h"

namespace vm {

// A list that does not keep its objects alive: entries read as null once
// their object has been collected.
template <class T>
class WeakRefList {
public:
    explicit WeakRefList(gc::GC* collector, uint32_t capacity = 0) : list(collector, TracedList::kWeak, capacity) {}

    uint32_t length() const { return list.length(); }
    bool isEmpty() const { return list.isEmpty(); }
    T* get(uint32_t i) const { return reinterpret_cast<T*>(list.get(i)); }
    T* last() const { return reinterpret_cast<T*>(list.last()); }
    void add(T* value) { list.add(reinterpret_cast<uint64_t>(value)); }
    void addAll(const WeakRefList& other) { list.addAll(other.list); }
    int32_t indexOf(T* value) const { return list.indexOf(reinterpret_cast<uint64_t>(value)); }
    T* removeAt(uint32_t i) { return reinterpret_cast<T*>(list.removeAt(i)); }
    T* removeLast() { return reinterpret_cast<T*>(list.removeLast()); }
    // Drops the entries whose objects are gone; answers how many.
    uint32_t compact() { return list.compact(); }
    void clear() { list.clear(); }
    bool isDestroyed() const { return list.isDestroyed(); }
    void gcTrace(gc::GC* collector) const { list.gcTrace(collector); }
    TracedList& impl() { return list; }

private:
    TracedList list;
};

} // namespace vm
