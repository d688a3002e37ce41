#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace gc {
class GC;
}

namespace vm {

class Toplevel;

// The open-addressing map from atom keys to atom values behind dynamic
// properties, dictionaries and many tables. Embedded by value in its owner;
// the entries live in a separate collected storage of W words (two per
// entry), or, for a small table made with its owner, in an area at the end of
// the owner's own allocation (one allocation instead of two, and no header:
// the entry words only). Such a table moves to a storage of its own when it
// grows or is first iterated by index. Deleted entries leave a marker (key and value undefined); a table
// full of markers is rebuilt at the same size, otherwise it doubles.
// Iteration runs over the integer keys first, then the others, each in slot
// order. With the mark option a key's bit 0 marks it not enumerable.
class AtomHashtable {
public:
    static constexpr uintptr_t kMarkOption = 1;
    static constexpr uintptr_t kHasDeleted = 2;
    static constexpr uintptr_t kHasIterationWords = 4;
    static constexpr uintptr_t kFlagMask = 7;

    void initialize(gc::GC* collector, int32_t requestedSize, bool markOption = false);
    // The requested size of a table that takes this many entries without growing: it grows once
    // 5 x (entries + 1) reaches 4 x its capacity.
    static constexpr uint32_t kLargestInlineWords = 16;
    static int32_t sizeFor(int32_t entries) { return entries > 0 ? 5 * (entries + 1) / 4 + 1 : 0; }
    // The bytes an owner adds to its allocation to hold a table of this requested size in place; 0 when
    // the table is too large to be held there.
    static uint32_t inlineBytesFor(int32_t requestedSize);
    // As initialize, with the entries in area: inlineBytesFor(requestedSize) bytes of the owner's own
    // zeroed allocation, which starts at owner, less than 64 KB before the area.
    void initializeInline(void* owner, void* area, int32_t requestedSize, bool markOption = false);
    // The owner's destructor releases the counted atoms of a table held in its allocation (area and its
    // bytes as given to initializeInline); a table that moved out left none there.
    static void releaseInlineArea(void* area, uint32_t bytes);
    void destroy();

    bool put(Atom key, Atom value);
    void add(Atom key, Atom value, Toplevel* toplevel = nullptr);
    // add for count key and value pairs (pairs[2i], pairs[2i + 1]) in their order, into an initialized table. A
    // table with room for them all is filled in one pass that keeps the counts, with one marking barrier for
    // all the stores.
    void addPairs(const Atom* pairs, int32_t count, Toplevel* toplevel = nullptr);
    Atom get(Atom key) const;
    Atom remove(Atom key);
    bool containsKey(Atom key) const;
    bool isEnumerable(Atom key) const;
    void setEnumerable(Atom key, bool enumerable);
    void grow(Toplevel* toplevel = nullptr);

    // For call-site caches: the word position of a key's entry (-1 when absent); then, through that
    // position, the entry's value or a new one, as long as the position still holds the key (marked
    // or not). A deleted, moved or rehashed entry fails the check.
    int32_t positionOfKey(Atom key) const;
    bool valueAtPosition(int32_t position, Atom key, Atom& value) const
    {
        const Atom* w = words();
        if (uint32_t(position) >= wordCount() || (w[position] & keyMask()) != (key & keyMask()))
            return false;
        value = w[position + 1];
        return true;
    }
    bool replaceAtPosition(int32_t position, Atom key, Atom value);

    // 1-based iteration; 0 starts and ends.
    int32_t nextIndex(int32_t index);
    Atom keyAt(int32_t index);
    Atom valueAt(int32_t index);
    // Key (unmarked), value and enumerability of an iteration index in one step; false past the end.
    bool entryAt(int32_t index, Atom& key, Atom& value, bool& enumerable);
    void removeAt(int32_t index);

    // Iteration by position, in the order of the indexes but without their cache (which the first
    // nextIndex call adds to the storage): for a reader that walks a table it does not change.
    // kEndPosition is before the first entry and after the last.
    static constexpr uint32_t kEndPosition = 0xFFFFFFFFu;
    uint32_t nextPosition(uint32_t position) const
    {
        if (integerKeys_)
            return nextPositionWithIntegerKeys(position);
        // A table that never held an integer key is walked once, over its enumerable names; the
        // end position wraps to the first slot.
        const Atom* w = words();
        for (uint32_t slot = position + 1; slot < capacity(); ++slot) {
            if (isListedName(w[2 * slot]))
                return slot;
        }
        return kEndPosition;
    }
    // Starts fetching the first line of every object a value points to, for a walk that reads
    // them all next.
    void prefetchValues() const
    {
        const Atom* w = words();
        for (uint32_t i = 1; i < wordCount(); i += 2) {
            if (atomHoldsPointer(w[i]))
                __builtin_prefetch(atomPointer(w[i]));
        }
    }
    void entryAtPosition(uint32_t position, Atom& key, Atom& value, bool& enumerable) const
    {
        const Atom* entry = words() + (position & ~kIntegerPhase) * 2;
        key = entry[0] & keyMask();
        value = entry[1];
        enumerable = !(storage_ & kMarkOption) || !(entry[0] & 1);
    }

    int32_t count() const { return count_; }
    // Entries the storage can hold.
    uint32_t capacity() const { return wordCount() / 2; }
    uint32_t wordCount() const { return (1u << sizeCode_) >> 1; }
    bool hasDeletedMarkers() const { return storage_ & kHasDeleted; }
    bool hasIterationWords() const { return storage_ & kHasIterationWords; }

private:
    // The entry words follow a header of this size in the storage object. A table in its owner's
    // allocation points as far before its area, so that both are read alike.
    static constexpr uintptr_t kStorageHeaderBytes = 16;
    // Read only with a storage: wordCount() is 0 without one.
    Atom* words() const { return reinterpret_cast<Atom*>((storage_ & ~kFlagMask) + kStorageHeaderBytes); }
    // With the mark option, bit 0 of a key is its mark.
    uintptr_t keyMask() const
    {
        static_assert(kMarkOption == 1, "the option's bit is the mark's");
        return ~(storage_ & kMarkOption);
    }
    uint32_t probe(Atom key) const;
    void* storageObject() const { return reinterpret_cast<void*>(storage_ & ~kFlagMask); }
    // The collected object the entries lie in: the storage, or the owner of an area.
    void* container() const
    {
        void* object = storageObject();
        return areaOffset_ ? static_cast<char*>(object) + kStorageHeaderBytes - areaOffset_ : object;
    }
    // Gives up the storage whose entries were moved or released: an area stays with its owner.
    void dropStorage(void* object);
    void setStorage(void* object, uintptr_t flags);
    void* allocateStorage(gc::GC* collector, uint32_t words, bool iterationWords) const;
    // Bit 31 of a position marks the integer-key phase.
    static constexpr uint32_t kIntegerPhase = 0x80000000u;
    uint32_t positionOf(int32_t index);
    static bool isIntegerKey(Atom key) { return atomKind(key) == kIntegerTag; }
    // Neither empty nor deleted, nor marked not enumerable; an integer key passes too.
    bool isListedName(Atom key) const { return key != 0 && key != kUndefinedAtom && !(key & ~keyMask()); }
    bool listed(uint32_t slot, bool integerPhase) const;
    uint32_t nextPositionWithIntegerKeys(uint32_t position) const;

    uintptr_t storage_ = 0;
    int32_t count_ = 0;
    uint8_t sizeCode_ = 0;
    // An integer key was stored: iteration then starts with a pass over the integer keys.
    bool integerKeys_ = false;
    // How far into its owner the area of a table held there starts; 0 for a storage of its own.
    uint16_t areaOffset_ = 0;
};

} // namespace vm
