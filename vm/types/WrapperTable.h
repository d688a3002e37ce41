#pragma once

#include "vm/core/Atom.h"

#include "gc/GCFinalizedObject.h"

namespace vm {

class AtomHashtableObject;
class Toplevel;
class VMObject;

// The script objects that wrap native records of the embedder, one per record, found by the
// record's address (records are 8-byte aligned, so the address leaves room for the tag).
// Wrappers are held weakly: a wrapper nothing else keeps is collected and a later registration
// of its record makes a new one. A Toplevel keeps one table.
class WrapperTable : public gc::GCFinalizedObject {
public:
    static WrapperTable* create(Toplevel* toplevel);

    // The wrapper already registered for the record while it lives; otherwise this one,
    // registered.
    Atom registerWrapper(const void* native, VMObject* wrapper);
    // The live wrapper of the record, or none.
    VMObject* findWrapper(const void* native);

private:
    explicit WrapperTable(Toplevel* toplevel) : toplevel_(toplevel) {}
    // The record's address in integer-atom form: the address with the integer tag.
    static Atom keyOf(const void* native);

    Toplevel* toplevel_;
    AtomHashtableObject* table_ = nullptr;
};

} // namespace vm
