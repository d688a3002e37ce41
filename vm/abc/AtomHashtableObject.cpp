#include "vm/abc/AtomHashtableObject.h"

#include "gc/GC.h"
#include "gc/GCWeakRef.h"

#include <vector>

namespace vm {

namespace {

constexpr Atom kWeakTag = 7;

bool keepsStrongly(Atom atom)
{
    uintptr_t tag = atomKind(atom);
    return tag == kIntegerTag || tag == kBooleanTag || atom == kUndefinedAtom || atom < 8;
}

gc::GCWeakRef* weakRefOf(Atom stored)
{
    return static_cast<gc::GCWeakRef*>(atomPointer(stored));
}

} // namespace

AtomHashtableObject* AtomHashtableObject::create(gc::GC* collector, Weakness weakness, int32_t capacity)
{
    auto* holder = new (collector, gc::GC::kContainsPointers | gc::GC::kZero) AtomHashtableObject(weakness);
    holder->table_.initialize(collector, capacity);
    return holder;
}

AtomHashtableObject::~AtomHashtableObject()
{
    table_.destroy();
}

Atom AtomHashtableObject::wrap(Atom atom) const
{
    if (keepsStrongly(atom))
        return atom;
    gc::GCWeakRef* ref = gc::GC::collectorOf(this)->weakRefFor(atomPointer(atom));
    return reinterpret_cast<Atom>(ref) | kWeakTag;
}

bool AtomHashtableObject::isDeadWeak(Atom stored)
{
    return atomKind(stored) == kWeakTag && stored >= 8 && !weakRefOf(stored)->target();
}

Atom AtomHashtableObject::unwrapKey(Atom stored)
{
    if (atomKind(stored) != kWeakTag || stored < 8)
        return stored;
    void* target = weakRefOf(stored)->target();
    return target ? reinterpret_cast<Atom>(target) | kObjectTag : kUndefinedAtom;
}

void AtomHashtableObject::dropDeadEntries()
{
    std::vector<Atom> dead;
    for (int32_t i = table_.nextIndex(0); i; i = table_.nextIndex(i)) {
        Atom stored = weakness_ == kWeakKeys ? table_.keyAt(i) : table_.valueAt(i);
        if (isDeadWeak(stored))
            dead.push_back(table_.keyAt(i));
    }
    for (Atom key : dead)
        table_.remove(key);
}

int32_t AtomHashtableObject::nextIndex(int32_t index)
{
    int32_t next = table_.nextIndex(index);
    if (weakness_ != kWeakKeys)
        return next;
    while (next && isDeadWeak(table_.keyAt(next))) {
        table_.removeAt(next);
        next = table_.nextIndex(next);
    }
    return next;
}

void AtomHashtableObject::add(Atom key, Atom value, Toplevel* toplevel)
{
    if (weakness_ == kWeakKeys)
        key = wrap(key);
    if (weakness_ == kWeakValues)
        value = wrap(value);
    bool created = table_.put(key, value);
    if (!created || 5 * int64_t(table_.count() + 1) < 2 * int64_t(table_.wordCount()))
        return;
    if (weakness_ != kStrong)
        dropDeadEntries();
    if (5 * int64_t(table_.count() + 1) >= 2 * int64_t(table_.wordCount()))
        table_.grow(toplevel);
}

Atom AtomHashtableObject::get(Atom key)
{
    if (weakness_ == kWeakKeys)
        return table_.get(wrap(key));
    Atom value = table_.get(key);
    if (weakness_ != kWeakValues || atomKind(value) != kWeakTag || value < 8)
        return value;
    if (isDeadWeak(value)) {
        table_.remove(key);
        return kUndefinedAtom;
    }
    return unwrapKey(value);
}

Atom AtomHashtableObject::remove(Atom key)
{
    if (weakness_ == kWeakKeys)
        return table_.remove(wrap(key));
    Atom value = table_.remove(key);
    return weakness_ == kWeakValues ? unwrapKey(value) : value;
}

bool AtomHashtableObject::contains(Atom key)
{
    return table_.containsKey(weakness_ == kWeakKeys ? wrap(key) : key);
}

Atom AtomHashtableObject::keyAt(int32_t index)
{
    Atom key = table_.keyAt(index);
    return weakness_ == kWeakKeys ? unwrapKey(key) : key;
}

Atom AtomHashtableObject::valueAt(int32_t index)
{
    Atom value = table_.valueAt(index);
    return weakness_ == kWeakValues ? unwrapKey(value) : value;
}

size_t AtomHashtableObject::size() const
{
    size_t words = table_.wordCount() + (table_.hasIterationWords() ? 2 : 0);
    return words * 8 + sizeof(AtomHashtableObject);
}

} // namespace vm
