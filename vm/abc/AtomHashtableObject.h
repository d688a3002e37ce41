#pragma once

#include "vm/abc/AtomHashtable.h"

#include "gc/GCFinalizedObject.h"

#include <cstddef>

namespace vm {

class Toplevel;

// A collected holder of one AtomHashtable with a virtual interface, in three
// variants: plain, weak keys and weak values. A weak key or value is stored as
// the atom (tag 7) of the collector's weak reference to its object; integers,
// Booleans and undefined are stored as they are. Entries whose weak key or
// value has died are dropped as enumeration or lookup passes them.
class AtomHashtableObject : public gc::GCFinalizedObject {
public:
    enum Weakness { kStrong, kWeakKeys, kWeakValues };

    static AtomHashtableObject* create(gc::GC* collector, Weakness weakness, int32_t capacity);
    ~AtomHashtableObject() override;

    virtual int32_t nextIndex(int32_t index);
    virtual void add(Atom key, Atom value, Toplevel* toplevel = nullptr);
    virtual Atom get(Atom key);
    virtual Atom remove(Atom key);
    virtual bool contains(Atom key);
    virtual bool weakKeys() const { return weakness_ == kWeakKeys; }
    virtual bool weakValues() const { return weakness_ == kWeakValues; }
    virtual size_t size() const;

    Atom keyAt(int32_t index);
    Atom valueAt(int32_t index);
    AtomHashtable& table() { return table_; }

private:
    explicit AtomHashtableObject(Weakness weakness) : weakness_(weakness) {}
    Atom wrap(Atom atom) const;
    static Atom unwrapKey(Atom stored);
    static bool isDeadWeak(Atom stored);
    void dropDeadEntries();

    AtomHashtable table_;
    Weakness weakness_;
};

} // namespace vm
