#pragma once

#include "vm/core/TracedList.h"

namespace vm {

// A list of reference-counted objects; every non-null entry holds a count.
template <class T>
class RCList {
public:
    explicit RCList(gc::GC* collector, uint32_t capacity = 0) : list(collector, TracedList::kCounted, capacity) {}

    uint32_t length() const { return list.length(); }
    bool isEmpty() const { return list.isEmpty(); }
    T* get(uint32_t i) const { return reinterpret_cast<T*>(list.get(i)); }
    T* last() const { return reinterpret_cast<T*>(list.last()); }
    void set(uint32_t i, T* value) { list.set(i, reinterpret_cast<uint64_t>(value)); }
    void add(T* value) { list.add(reinterpret_cast<uint64_t>(value)); }
    void insert(uint32_t i, T* value, uint32_t count = 1) { list.insert(i, reinterpret_cast<uint64_t>(value), count); }
    int32_t indexOf(T* value) const { return list.indexOf(reinterpret_cast<uint64_t>(value)); }
    // The returned pointer no longer holds a count.
    T* removeAt(uint32_t i) { return reinterpret_cast<T*>(list.removeAt(i)); }
    T* removeLast() { return reinterpret_cast<T*>(list.removeLast()); }
    void clear() { list.clear(); }
    bool isDestroyed() const { return list.isDestroyed(); }
    void gcTrace(gc::GC* collector) const { list.gcTrace(collector); }
    TracedList& impl() { return list; }

private:
    TracedList list;
};

} // namespace vm
