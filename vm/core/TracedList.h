#pragma once

#include "vm/core/Atom.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/ListGuard.h"

#include "gc/GCFinalizedObject.h"

#include <cstdint>
#include <cstring>

namespace vm {

// Storage of a traced list: a collected, exactly traced object holding the
// guard (length XOR cookie) and the entries. Its capacity is whatever fits
// in the collector's size of the object. A small list made with its owner may
// instead keep them in an area at the end of the owner's allocation, in the
// same shape: its first word is the owner's address with bit 0 set where a
// storage has its class word (always even), and it tells its own capacity.
// The owner is scanned conservatively, which finds the area's values.
class TracedListData : public gc::GCFinalizedObject {
public:
    static constexpr size_t kEntriesOffset = 16;
    static constexpr uint32_t kTraceChunk = 250;

    bool gcTrace(gc::GC* collector, size_t cursor) override;

    uint64_t* entries() { return reinterpret_cast<uint64_t*>(reinterpret_cast<char*>(this) + kEntriesOffset); }
    uint32_t capacity() const
    {
        if (areaCapacity)
            return areaCapacity;
        return uint32_t((gc::blockHeaderOf(this)->size - kEntriesOffset) / sizeof(uint64_t));
    }
    bool isArea() const { return firstWord() & 1; }
    // The collected object the entries lie in: this storage, or the owner of an area.
    void* container() const
    {
        uintptr_t first = firstWord();
        return first & 1 ? reinterpret_cast<void*>(first & ~uintptr_t(1)) : const_cast<TracedListData*>(this);
    }

    uint32_t guard;
    bool atoms;
    // Zero in a storage.
    uint16_t areaCapacity;

private:
    uintptr_t firstWord() const
    {
        uintptr_t word;
        std::memcpy(&word, static_cast<const void*>(this), sizeof word);
        return word;
    }
};

// The logic shared by the traced list kinds (GCList, RCList, WeakRefList,
// AtomList): the header (storage and length) embedded by value in its owner,
// with how each kind stores, releases and traces an entry.
class TracedList {
public:
    enum Kind : uint8_t { kPlain, kCounted, kWeak, kAtom };

    TracedList(gc::GC* collector, Kind kind, uint32_t capacity, const uint64_t* source = nullptr);
    // A list whose entries start in area: areaBytesFor(capacity) bytes of owner's own zeroed allocation,
    // a small object starting at owner (so the area shares its page and collector). It moves to a storage
    // of its own when it needs another capacity, leaving the area empty.
    TracedList(void* owner, void* area, Kind kind, uint32_t capacity, const uint64_t* source = nullptr);
    // Up to this capacity a storage's size is a size class of its own, so an area holds exactly the
    // entries a storage made for the list would.
    static constexpr uint32_t kLargestAreaCapacity = 8;
    // The bytes an owner adds to its allocation for a list of this capacity kept there; 0 when it is too
    // large to be kept there.
    static constexpr uint32_t areaBytesFor(uint32_t capacity)
    {
        uint32_t room = capacity < kMinListCapacity ? kMinListCapacity : capacity;
        return room <= kLargestAreaCapacity ? uint32_t(TracedListData::kEntriesOffset + room * sizeof(uint64_t)) : 0;
    }
    ~TracedList();
    TracedList(const TracedList&) = delete;
    TracedList& operator=(const TracedList&) = delete;

    // Inline with their guard check: element loops of arrays and vectors call them per element.
    uint32_t length() const
    {
        check();
        return length_;
    }
    bool isEmpty() const { return length() == 0; }
    // Entries as stored: pointers, weak-reference cells or atoms.
    uint64_t get(uint32_t index) const
    {
        check();
        uint64_t entry = storage->entries()[index];
        return kind == kWeak ? reinterpret_cast<uint64_t>(weakTarget(entry)) : entry;
    }
    uint64_t last() const;
    // For weak lists the value is the target; the cell is made here. An atom stored within the length
    // or appended into spare room stays inline (array element loops), with the barrier only for pointers.
    void set(uint32_t index, uint64_t value)
    {
        check();
        if (kind != kAtom || index >= length_) {
            setOther(index, value);
            return;
        }
        Atom* place = reinterpret_cast<Atom*>(&storage->entries()[index]);
        if (atomHoldsPointer(value) || atomIsCounted(*place))
            atomWriteBarrierRC(collector(), storage->container(), place, value);
        else
            *place = value;
    }
    void add(uint64_t value)
    {
        if (!addInRoom(value))
            addOther(value);
    }
    // The append of an atom list into spare room; false (nothing done) when the storage must grow
    // or the list is of another kind.
    bool addInRoom(uint64_t value)
    {
        check();
        if (kind != kAtom || length_ >= storage->capacity() || length_ >= kMaxListLength)
            return false;
        uint32_t index = length_;
        setLengthInRoom(index + 1);
        Atom* place = reinterpret_cast<Atom*>(&storage->entries()[index]);
        if (atomHoldsPointer(value))
            atomInitBarrierRC(collector(), storage->container(), place, value);
        else
            *place = value;
        return true;
    }
    void insert(uint32_t index, uint64_t value, uint32_t count);
    void insertArray(uint32_t index, const uint64_t* values, uint32_t count);
    int32_t indexOf(uint64_t value) const;
    int32_t lastIndexOf(uint64_t value) const;
    uint64_t removeAt(uint32_t index);
    uint64_t removeLast();
    void clear();
    void setLength(uint32_t newLength);
    void setCapacity(uint32_t newCapacity);
    void reverse();
    void splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const uint64_t* values);
    void splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const TracedList& other,
                uint32_t otherStart);
    void addAll(const TracedList& other);
    uint32_t compact();
    void destroy();

    void gcTrace(gc::GC* collector) const;
    bool isDestroyed() const { return storage == nullptr; }
    // Unguarded; keeps the guard in step so later operations still pass.
    void setRawLength(uint32_t newLength);
    uint32_t capacity() const { return storage ? storage->capacity() : 0; }
    bool isInArea() const { return storage && storage->isArea(); }
    // The target of a weak entry (null for a null cell or a dead target).
    static void* weakTarget(uint64_t cell);

    TracedListData* storage = nullptr;

private:
    gc::GC* collector() const { return gc::GC::collectorOf(storage); }
    void check() const
    {
        if ((length_ ^ listCookie()) != storage->guard)
            listGuardMismatch();
    }
    // For a length already checked against the limit and the capacity.
    void setLengthInRoom(uint32_t newLength)
    {
        length_ = newLength;
        storage->guard = newLength ^ listCookie();
    }
    void setOther(uint32_t index, uint64_t value);
    void addOther(uint64_t value);
    void setLengthAndGuard(uint32_t newLength);
    void ensureRoom(uint32_t current, uint32_t extra);
    void replaceStorage(uint32_t newCapacity);
    // Storage whose guard already tells the given length.
    TracedListData* allocateStorage(gc::GC* collector, uint32_t capacity, uint32_t length) const;
    void copyIn(gc::GC* collector, uint32_t count, const uint64_t* source);
    void store(uint32_t index, uint64_t value);
    void storeFresh(uint32_t index, uint64_t value);
    void release(uint32_t index);
    // Releases and zeroes every entry within the length.
    void releaseAll();
    void shift(uint32_t destination, uint32_t source, uint32_t count);
    uint64_t read(uint32_t index) const;

    uint32_t length_ = 0;
    Kind kind;
};

} // namespace vm
