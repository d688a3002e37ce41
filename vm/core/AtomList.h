#pragma once

#include "vm/core/Atom.h"
#include "vm/core/TracedList.h"

namespace vm {

// The dense storage of script arrays and object vectors: atoms whose counted
// kinds hold a reference count each.
class AtomList {
public:
    explicit AtomList(gc::GC* collector, uint32_t capacity = 0, const Atom* source = nullptr)
        : list(collector, TracedList::kAtom, capacity, reinterpret_cast<const uint64_t*>(source))
    {
    }
    // Entries kept in area of owner's allocation, as TracedList's area constructor.
    AtomList(void* owner, void* area, uint32_t capacity, const Atom* source)
        : list(owner, area, TracedList::kAtom, capacity, reinterpret_cast<const uint64_t*>(source))
    {
    }
    static constexpr uint32_t areaBytesFor(uint32_t capacity) { return TracedList::areaBytesFor(capacity); }

    uint32_t length() const { return list.length(); }
    bool isEmpty() const { return list.isEmpty(); }
    Atom get(uint32_t i) const { return Atom(list.get(i)); }
    Atom last() const { return Atom(list.last()); }
    void set(uint32_t i, Atom value) { list.set(i, value); }
    void add(Atom value) { list.add(value); }
    bool addInRoom(Atom value) { return list.addInRoom(value); }
    void add(const AtomList& other) { list.addAll(other.list); }
    void insert(uint32_t i, Atom value, uint32_t count = 1) { list.insert(i, value, count); }
    void insert(uint32_t i, const Atom* values, uint32_t count)
    {
        list.insertArray(i, reinterpret_cast<const uint64_t*>(values), count);
    }
    void splice(uint32_t i, uint32_t insertCount, uint32_t deleteCount, const Atom* values)
    {
        list.splice(i, insertCount, deleteCount, reinterpret_cast<const uint64_t*>(values));
    }
    void splice(uint32_t i, uint32_t insertCount, uint32_t deleteCount, const AtomList& other, uint32_t otherStart)
    {
        list.splice(i, insertCount, deleteCount, other.list, otherStart);
    }
    int32_t indexOf(Atom value) const { return list.indexOf(value); }
    // The returned atom no longer holds a count.
    Atom removeAt(uint32_t i) { return Atom(list.removeAt(i)); }
    Atom removeLast() { return Atom(list.removeLast()); }
    void clear() { list.clear(); }
    void setLength(uint32_t n) { list.setLength(n); }
    void setCapacity(uint32_t n) { list.setCapacity(n); }
    uint32_t capacity() const { return list.capacity(); }
    void reverse() { list.reverse(); }
    void setRawLength(uint32_t n) { list.setRawLength(n); }
    bool isDestroyed() const { return list.isDestroyed(); }
    bool isInArea() const { return list.isInArea(); }
    void gcTrace(gc::GC* collector) const { list.gcTrace(collector); }
    TracedList& impl() { return list; }

private:
    TracedList list;
};

} // namespace vm
