#include "vm/abc/NameTable.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/RCObject.h"

namespace vm {

namespace {

// Entry storage: a collected array with its capacity in the first word. It
// releases the names and namespaces it counts itself, so that it does not
// depend on its table being finalized first.
class EntryStorage : public gc::GCFinalizedObject {
public:
    struct Words {
        String* name;
        Namespace* ns;
        uintptr_t value;
        uintptr_t versionWord;
    };

    explicit EntryStorage(int32_t capacity) : capacity(capacity) {}
    ~EntryStorage() override
    {
        auto* entries = reinterpret_cast<Words*>(this + 1);
        for (int64_t i = 0; i < capacity; ++i) {
            gc::RCObject::clearSlot(&entries[i].name);
            gc::RCObject::clearSlot(&entries[i].ns);
        }
        capacity = 0;
    }

    int64_t capacity;
};
static_assert(sizeof(EntryStorage) == 16, "entries start 16 bytes into the storage");

} // namespace

NameTable* NameTable::create(gc::GC* collector, ValueKind kind, int32_t capacityHint)
{
    int32_t capacity = 2;
    while (capacity < capacityHint)
        capacity <<= 1;
    // Neither the table nor its storage does more when it dies than drop the counts of its entries.
    auto* table = new (collector, gc::GC::kContainsPointers | gc::GC::kZero | gc::GC::kFinalizeLazily)
        NameTable(kind, capacity);
    table->storage_ = table->allocateStorage(capacity);
    return table;
}

void* NameTable::allocateStorage(int32_t capacity)
{
    if (capacity > (1 << 24))
        gc::GCHeap::abortObjectTooLarge();
    gc::GC* collector = gc::GC::collectorOf(this);
    void* memory = collector->allocWithExtra(sizeof(EntryStorage), sizeof(Entry) * size_t(capacity),
                                             gc::GC::kContainsPointers | gc::GC::kZero | gc::GC::kFinalizeLazily);
    return ::new (memory) EntryStorage(capacity);
}

NameTable::~NameTable()
{
    storage_ = nullptr;
    count_ = 0;
}

int32_t NameTable::startIndex(const String* name) const
{
    return int32_t((reinterpret_cast<uintptr_t>(name) >> 3) & 0x0FFFFFFF) & (capacity_ - 1);
}

bool NameTable::entryMatches(const Entry& entry, const String* name, const Namespace* ns)
{
    if (entry.name != name)
        return false;
    if (entry.ns == ns)
        return true;
    return entry.ns->uriWord() == ns->uriWord() && entry.ns->kind() == Namespace::kPublic &&
           uintptr_t(ns->apiVersion()) >= (entry.versionWord >> 1);
}

uintptr_t NameTable::get(const String* name, const Namespace* ns) const
{
    int32_t mask = capacity_ - 1;
    int32_t i = startIndex(name);
    for (int32_t step = 7; entries()[i].name; ++step) {
        if (entryMatches(entries()[i], name, ns))
            return entries()[i].value;
        i = (i + step) & mask;
    }
    return 0;
}

uintptr_t NameTable::getByName(const String* name, Namespace** foundNs) const
{
    for (int32_t i = 0; i < capacity_; ++i) {
        if (entries()[i].name == name) {
            if (foundNs)
                *foundNs = entries()[i].ns;
            return entries()[i].value;
        }
    }
    if (foundNs)
        *foundNs = nullptr;
    return 0;
}

uintptr_t NameTable::getBySet(const String* name, const NamespaceSet* set, Namespace** foundNs) const
{
    if (foundNs)
        *foundNs = nullptr;
    uint32_t count = set ? set->count() : 0;
    if (!count)
        return 0;
    int32_t mask = capacity_ - 1;
    int32_t i = startIndex(name);
    int32_t step = 7;
    const Entry* first = nullptr;
    Namespace* firstNs = nullptr;
    for (; entries()[i].name; i = (i + step) & mask, ++step) {
        const Entry& entry = entries()[i];
        if (entry.name != name)
            continue;
        Namespace* member = nullptr;
        for (uint32_t m = 0; m < count && !member; ++m) {
            if (entryMatches(entry, name, set->at(m)))
                member = set->at(m);
        }
        if (!member)
            continue;
        if (!first) {
            first = &entry;
            firstNs = entry.ns;
            if (!(entry.versionWord & kSeveralNamespaces))
                break;
        } else if (entry.value != first->value) {
            return kAmbiguous;
        }
    }
    if (!first)
        return 0;
    if (foundNs)
        *foundNs = firstNs;
    return first->value;
}

uintptr_t NameTable::getByMultiname(const Multiname& name, Namespace** foundNs) const
{
    if (name.hasNamespaceSet())
        return getBySet(name.name, name.namespaceSet(), foundNs);
    Namespace* ns = name.singleNamespace();
    uintptr_t value = ns ? get(name.name, ns) : 0;
    if (foundNs)
        *foundNs = value ? ns : nullptr;
    return value;
}

void NameTable::grow()
{
    Entry* old = entries();
    int32_t oldCapacity = capacity_;
    void* freshStorage = allocateStorage(oldCapacity * 2);
    Entry* fresh = reinterpret_cast<Entry*>(static_cast<char*>(freshStorage) + 16);
    capacity_ = oldCapacity * 2;
    int32_t mask = capacity_ - 1;
    for (int32_t j = 0; j < oldCapacity; ++j) {
        if (!old[j].name)
            continue;
        int32_t i = startIndex(old[j].name);
        for (int32_t step = 7; fresh[i].name; ++step)
            i = (i + step) & mask;
        // The counts move with the entries; the old storage is left empty.
        fresh[i] = old[j];
        old[j] = Entry {};
    }
    gc::GC* collector = gc::GC::collectorOf(this);
    gc::GC::writeBarrier(collector, this, &storage_, freshStorage);
    collector->rescanContainer(freshStorage);
}

void NameTable::storeValue(Entry& entry, uintptr_t value)
{
    if (kind_ == kBindings)
        entry.value = value;
    else
        gc::GC::writeBarrier(gc::GC::collectorOf(this), gc::GC::collectorOf(this)->findObjectStart(&entry),
                             &entry.value, reinterpret_cast<const void*>(value));
}

void NameTable::add(String* name, Namespace* ns, uintptr_t value)
{
    if (5 * (count_ + 1) >= 4 * capacity_)
        grow();
    int32_t mask = capacity_ - 1;
    int32_t i = startIndex(name);
    bool several = false;
    for (int32_t step = 7; entries()[i].name; ++step) {
        Entry& entry = entries()[i];
        if (entryMatches(entry, name, ns))
            break;
        if (entry.name == name && entry.ns->uriWord() != ns->uriWord()) {
            entry.versionWord |= kSeveralNamespaces;
            several = true;
        }
        i = (i + step) & mask;
    }
    Entry& entry = entries()[i];
    gc::GC* collector = gc::GC::collectorOf(this);
    if (!entry.name) {
        ++count_;
        void* storage = collector->findObjectStart(&entry);
        gc::GC::writeBarrierRC(collector, storage, &entry.name, name);
        gc::GC::writeBarrierRC(collector, storage, &entry.ns, ns);
        entry.versionWord = (uintptr_t(kNoVersion) << 1) | (several ? kSeveralNamespaces : 0);
    }
    storeValue(entry, value);
    if (uintptr_t(ns->apiVersion()) < (entry.versionWord >> 1))
        entry.versionWord = (uintptr_t(ns->apiVersion()) << 1) | (entry.versionWord & kSeveralNamespaces);
}

int32_t NameTable::nextIndex(int32_t index) const
{
    for (int32_t i = index; i < capacity_; ++i) {
        if (entries()[i].name)
            return i + 1;
    }
    return 0;
}

String* NameTable::nameAt(int32_t index) const
{
    return entries()[index - 1].name;
}

Namespace* NameTable::namespaceAt(int32_t index) const
{
    return entries()[index - 1].ns;
}

uintptr_t NameTable::valueAt(int32_t index) const
{
    return entries()[index - 1].value;
}

} // namespace vm
