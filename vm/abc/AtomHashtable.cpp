#include "vm/abc/AtomHashtable.h"

#include "vm/core/AtomBarriers.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/VMCore.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCHeap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vm {

namespace {

// The entry words follow this header. Its destructor releases the counted
// atoms, for a table whose owner dies in the same collection. It does no
// more, and only its owner points to it, so it may run after the pause.
class AtomStorage : public gc::GCFinalizedObject {
public:
    explicit AtomStorage(uint32_t words) : words(words) {}
    ~AtomStorage() override
    {
        atomClearRange(reinterpret_cast<Atom*>(this + 1), words);
        words = 0;
    }

    uint64_t words;
};
static_assert(sizeof(AtomStorage) == 16, "entry words start 16 bytes into the storage");

constexpr Atom kEmpty = 0;
constexpr Atom kDeletedKey = kUndefinedAtom;
constexpr uint32_t kStart = AtomHashtable::kEndPosition;

} // namespace

// Whoever moves the entries out of an area leaves no counted atom there, so that the owner's
// release of the area finds none.
void AtomHashtable::dropStorage(void* object)
{
    if (!areaOffset_) {
        static_cast<AtomStorage*>(object)->words = 0;
        gc::GC::freeObject(object);
    }
    areaOffset_ = 0;
    storage_ = 0;
}

void AtomHashtable::setStorage(void* object, uintptr_t flags)
{
    gc::GC::writeBarrierNoContainer(&storage_, object);
    storage_ |= flags;
}

void* AtomHashtable::allocateStorage(gc::GC* collector, uint32_t wordCount, bool iterationWords) const
{
    uint32_t total = wordCount + (iterationWords ? 2 : 0);
    if (total > (1u << 29))
        gc::GCHeap::abortOutOfMemory();
    void* memory = collector->allocWithExtra(sizeof(AtomStorage), sizeof(Atom) * total,
                                             gc::GC::kContainsPointers | gc::GC::kZero | gc::GC::kFinalizeLazily);
    return ::new (memory) AtomStorage(total);
}

namespace {

// The smallest power of two of at least 2 entries that is not below the requested size.
uint32_t capacityFor(int32_t requestedSize)
{
    return std::bit_ceil(uint32_t(std::max(requestedSize, int32_t(2))));
}

uint8_t sizeCodeOf(uint32_t capacity)
{
    return static_cast<uint8_t>(2 + std::countr_zero(capacity));
}

} // namespace

void AtomHashtable::initialize(gc::GC* collector, int32_t requestedSize, bool markOption)
{
    uint32_t capacity = capacityFor(requestedSize);
    sizeCode_ = sizeCodeOf(capacity);
    count_ = 0;
    integerKeys_ = false;
    setStorage(allocateStorage(collector, capacity * 2, false), markOption ? kMarkOption : 0);
}

uint32_t AtomHashtable::inlineBytesFor(int32_t requestedSize)
{
    uint32_t words = 2 * capacityFor(requestedSize);
    return words <= kLargestInlineWords ? uint32_t(sizeof(Atom) * words) : 0;
}

void AtomHashtable::initializeInline(void* owner, void* area, int32_t requestedSize, bool markOption)
{
    uint32_t capacity = capacityFor(requestedSize);
    sizeCode_ = sizeCodeOf(capacity);
    count_ = 0;
    integerKeys_ = false;
    areaOffset_ = static_cast<uint16_t>(static_cast<char*>(area) - static_cast<char*>(owner));
    // The area is part of the owner, which marking scans whole: no barrier.
    storage_ = (reinterpret_cast<uintptr_t>(area) - kStorageHeaderBytes) | (markOption ? kMarkOption : 0);
}

void AtomHashtable::releaseInlineArea(void* area, uint32_t bytes)
{
    atomClearEntries(static_cast<Atom*>(area), bytes / uint32_t(sizeof(Atom)));
}

void AtomHashtable::destroy()
{
    void* object = storageObject();
    if (!object)
        return;
    atomClearRange(words(), areaOffset_ ? wordCount() : uint32_t(static_cast<AtomStorage*>(object)->words));
    dropStorage(object);
    count_ = 0;
    sizeCode_ = 0;
    integerKeys_ = false;
}

uint32_t AtomHashtable::probe(Atom key) const
{
    uintptr_t mask = keyMask();
    Atom masked = key & mask;
    const Atom* w = words();
    uint32_t limit = wordCount() - 2;
    uint32_t i = (uint32_t(key) >> 2) & limit;
    uint32_t step = 16;
    while ((w[i] & mask) != masked && w[i] != kEmpty) {
        i = (i + step) & limit;
        step += 2;
    }
    return i;
}

bool AtomHashtable::put(Atom key, Atom value)
{
    uint32_t i = probe(key);
    Atom* w = words();
    void* owner = container();
    gc::GC* collector = gc::GC::collectorOf(owner);
    bool created = (w[i] & keyMask()) != (key & keyMask());
    if (created) {
        atomWriteBarrierRC(collector, owner, &w[i], key);
        integerKeys_ = integerKeys_ || isIntegerKey(key);
        ++count_;
    }
    atomWriteBarrierRC(collector, owner, &w[i + 1], value);
    return created;
}

void AtomHashtable::add(Atom key, Atom value, Toplevel* toplevel)
{
    if (put(key, value) && 5 * int64_t(count_ + 1) >= 2 * int64_t(wordCount()))
        grow(toplevel);
}

void AtomHashtable::addPairs(const Atom* pairs, int32_t count, Toplevel* toplevel)
{
    if (count <= 0)
        return;
    if (5 * (int64_t(count_) + count + 1) >= 2 * int64_t(wordCount())) {
        for (int32_t i = 0; i < count; ++i)
            add(pairs[2 * i], pairs[2 * i + 1], toplevel);
        return;
    }
    auto counted = [](Atom atom) { return atomIsCounted(atom) ? static_cast<gc::RCObject*>(atomPointer(atom)) : nullptr; };
    Atom* w = words();
    bool integerKeys = false;
    for (int32_t i = 0; i < count; ++i) {
        Atom key = pairs[2 * i];
        Atom value = pairs[2 * i + 1];
        // The probe stops at the key or at an empty slot.
        uint32_t slot = probe(key);
        if (w[slot] == kEmpty) {
            if (gc::RCObject* object = counted(key))
                object->incrementRef();
            else
                integerKeys |= isIntegerKey(key);
            w[slot] = key;
            ++count_;
        } else if (gc::RCObject* old = counted(w[slot + 1])) {
            old->decrementRef();
        }
        if (gc::RCObject* object = counted(value))
            object->incrementRef();
        w[slot + 1] = value;
    }
    integerKeys_ = integerKeys_ || integerKeys;
    // One barrier on the container stands for the marking barrier of every store.
    void* owner = container();
    gc::GC* collector = gc::GC::collectorOf(owner);
    if (collector->marking() && gc::GC::isMarked(owner))
        collector->pushBarrier(owner);
}

Atom AtomHashtable::get(Atom key) const
{
    uint32_t i = probe(key);
    const Atom* w = words();
    return w[i] == key ? w[i + 1] : kUndefinedAtom;
}

int32_t AtomHashtable::positionOfKey(Atom key) const
{
    if (!wordCount())
        return -1;
    uint32_t i = probe(key);
    return words()[i] != kEmpty && (words()[i] & keyMask()) == (key & keyMask()) ? int32_t(i) : -1;
}

bool AtomHashtable::replaceAtPosition(int32_t position, Atom key, Atom value)
{
    Atom* w = words();
    if (uint32_t(position) >= wordCount() || (w[position] & keyMask()) != (key & keyMask()))
        return false;
    void* owner = container();
    atomWriteBarrierRC(gc::GC::collectorOf(owner), owner, &w[position + 1], value);
    return true;
}

bool AtomHashtable::containsKey(Atom key) const
{
    uint32_t i = probe(key);
    return words()[i] != kEmpty && (words()[i] & keyMask()) == (key & keyMask());
}

bool AtomHashtable::isEnumerable(Atom key) const
{
    if (!containsKey(key))
        return false;
    return !(storage_ & kMarkOption) || !(words()[probe(key)] & 1);
}

void AtomHashtable::setEnumerable(Atom key, bool enumerable)
{
    if (!(storage_ & kMarkOption) || !containsKey(key))
        return;
    Atom& stored = words()[probe(key)];
    stored = enumerable ? (stored & ~Atom(1)) : (stored | 1);
}

Atom AtomHashtable::remove(Atom key)
{
    if (!containsKey(key))
        return kUndefinedAtom;
    uint32_t i = probe(key);
    Atom* w = words();
    Atom value = w[i + 1];
    w[i] &= keyMask();
    atomClearRC(&w[i]);
    atomClearRC(&w[i + 1]);
    w[i] = kDeletedKey;
    w[i + 1] = kDeletedKey;
    storage_ |= kHasDeleted;
    return value;
}

void AtomHashtable::grow(Toplevel* toplevel)
{
    uint32_t oldWords = wordCount();
    uint32_t newWords = hasDeletedMarkers() ? oldWords : oldWords * 2;
    void* oldObject = storageObject();
    gc::GC* collector = gc::GC::collectorOf(container());
    if (newWords > (1u << 27)) {
        if (toplevel)
            currentCore()->throwErrorOfType(BuiltinErrorClass::Error, 1000);
        gc::GCHeap::abortOutOfMemory();
    }
    bool iteration = hasIterationWords();
    auto* fresh = static_cast<AtomStorage*>(allocateStorage(collector, newWords, iteration));
    Atom* to = reinterpret_cast<Atom*>(fresh + 1);
    Atom* from = words();
    if (iteration) {
        to[newWords] = from[oldWords];
        to[newWords + 1] = from[oldWords + 1];
    }
    uintptr_t flags = storage_ & (kMarkOption | kHasIterationWords);
    uintptr_t mask = keyMask();
    int32_t moved = 0;
    uint32_t limit = newWords - 2;
    for (uint32_t j = 0; j < oldWords; j += 2) {
        Atom key = from[j];
        if (key == kEmpty || key == kDeletedKey)
            continue;
        uint32_t i = (uint32_t(key) >> 2) & limit;
        uint32_t step = 16;
        while (to[i] != kEmpty && (to[i] & mask) != (key & mask)) {
            i = (i + step) & limit;
            step += 2;
        }
        // The counts move with the entries.
        to[i] = key;
        to[i + 1] = from[j + 1];
        from[j] = from[j + 1] = kEmpty;
        ++moved;
    }
    count_ = moved;
    sizeCode_ = sizeCodeOf(newWords / 2);
    dropStorage(oldObject);
    setStorage(fresh, flags);
    collector->rescanContainer(fresh);
    if (gc::AllocationProfiler* profiler = collector->allocationProfiler()) [[unlikely]]
        profiler->reportUpdate(this);
}

// --- iteration ---

bool AtomHashtable::listed(uint32_t slot, bool integerPhase) const
{
    // Neither an empty slot nor a deleted marker holds an integer key or a listed name.
    Atom key = words()[slot];
    bool integer = isIntegerKey(key & keyMask());
    return integerPhase ? integer : !integer && isListedName(key);
}

// A position is an entry number, with bit 31 set in the integer-key phase;
// kStart is before the first.
uint32_t AtomHashtable::nextPositionWithIntegerKeys(uint32_t position) const
{
    uint32_t entries = capacity();
    bool integerPhase = position == kStart || (position & kIntegerPhase);
    uint32_t slot = position == kStart ? 0 : (position & ~kIntegerPhase) + 1;
    if (integerPhase) {
        for (; slot < entries; ++slot) {
            if (listed(slot * 2, true))
                return slot | kIntegerPhase;
        }
        slot = 0;
    }
    for (; slot < entries; ++slot) {
        if (listed(slot * 2, false))
            return slot;
    }
    return kStart;
}

uint32_t AtomHashtable::positionOf(int32_t index)
{
    if (index <= 0)
        return kStart;
    if (hasIterationWords()) {
        Atom* cache = words() + wordCount();
        if (cache[0] == integerAtom(index))
            return uint32_t(cache[1] >> 3);
    }
    uint32_t position = kStart;
    for (int32_t n = 0; n < index; ++n) {
        position = nextPosition(position);
        if (position == kStart)
            return kStart;
    }
    return position;
}

int32_t AtomHashtable::nextIndex(int32_t index)
{
    if (!hasIterationWords()) {
        uint32_t wordsNow = wordCount();
        void* old = storageObject();
        auto* fresh = static_cast<AtomStorage*>(allocateStorage(gc::GC::collectorOf(container()), wordsNow, true));
        // The counts move with the entries.
        std::memcpy(reinterpret_cast<Atom*>(fresh + 1), words(), sizeof(Atom) * wordsNow);
        std::memset(static_cast<void*>(words()), 0, sizeof(Atom) * wordsNow);
        uintptr_t flags = (storage_ & kFlagMask) | kHasIterationWords;
        dropStorage(old);
        setStorage(fresh, flags);
        gc::GC::collectorOf(fresh)->rescanContainer(fresh);
    }
    Atom* cache = words() + wordCount();
    uint32_t position = kStart;
    if (index > 0) {
        position = positionOf(index);
        if (position == kStart) {
            cache[0] = cache[1] = 0;
            return 0;
        }
    }
    uint32_t next = nextPosition(position);
    if (next == kStart) {
        cache[0] = cache[1] = 0;
        return 0;
    }
    // Kept as integer atoms: the words are released with the entries and must never read as counted ones.
    cache[0] = integerAtom(index + 1);
    cache[1] = integerAtom(next);
    return index + 1;
}

Atom AtomHashtable::keyAt(int32_t index)
{
    uint32_t position = positionOf(index);
    if (position == kStart)
        return kNullStringAtom;
    return words()[(uint32_t(position) & ~kIntegerPhase) * 2] & keyMask();
}

Atom AtomHashtable::valueAt(int32_t index)
{
    uint32_t position = positionOf(index);
    if (position == kStart)
        return kUndefinedAtom;
    return words()[(uint32_t(position) & ~kIntegerPhase) * 2 + 1];
}

bool AtomHashtable::entryAt(int32_t index, Atom& key, Atom& value, bool& enumerable)
{
    uint32_t position = positionOf(index);
    if (position == kStart)
        return false;
    entryAtPosition(position, key, value, enumerable);
    return true;
}

void AtomHashtable::removeAt(int32_t index)
{
    uint32_t position = positionOf(index);
    if (position == kStart)
        return;
    remove(words()[(uint32_t(position) & ~kIntegerPhase) * 2]);
}

} // namespace vm
