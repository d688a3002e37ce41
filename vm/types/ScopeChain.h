#pragma once

#include "vm/core/Atom.h"

#include "gc/GCFinalizedObject.h"
#include "gc/GCObject.h"

#include <cstdint>

namespace vm {

class BlockEnv;
class Namespace;
class Traits;
class VTable;

// The types of the captured scope values of a function or class, so that
// names can be bound early; low bit 1 of an entry marks a "with" scope.
class ScopeTypeList : public gc::GCObject {
public:
    // From a null-terminated list of traits (the first toplevel's set-up).
    static ScopeTypeList* fromTraits(gc::GC* collector, Traits* owner, Traits* const* types);
    // The outer list's entries, the given types (the last withCount of them
    // marked as with-scopes) and an optional extra entry beyond the size.
    static ScopeTypeList* create(gc::GC* collector, Traits* owner, const ScopeTypeList* outer, Traits* const* types,
                                 int32_t count, int32_t withCount, Traits* extra);
    ScopeTypeList* cloneWithNewTraits(Traits* owner);
    static bool equals(const ScopeTypeList* a, const ScopeTypeList* b);

    int32_t size() const { return size_; }
    int32_t fullSize() const { return fullSize_; }
    Traits* traits() const { return traits_; }
    Traits* typeAt(int32_t i) const { return reinterpret_cast<Traits*>(entries()[i] & ~uintptr_t(1)); }
    bool isWithAt(int32_t i) const { return entries()[i] & 1; }

private:
    ScopeTypeList(Traits* owner, int32_t size, int32_t fullSize) : size_(size), fullSize_(fullSize), traits_(owner) {}
    static ScopeTypeList* allocate(gc::GC* collector, Traits* owner, int32_t size, int32_t fullSize);
    uintptr_t* entries() const
    {
        return reinterpret_cast<uintptr_t*>(reinterpret_cast<uintptr_t>(this) + sizeof(ScopeTypeList));
    }

    int32_t size_;
    int32_t fullSize_;
    Traits* traits_;
};

// The captured scope values of a method, outermost first, with their types.
class ScopeChain : public gc::GCFinalizedObject {
public:
    static ScopeChain* create(VTable* vtable, BlockEnv* blockEnv, ScopeTypeList* types, const ScopeChain* outer,
                              Namespace* defaultXmlNamespace);
    ~ScopeChain() override;
    ScopeChain* cloneWithNewVTable(VTable* vtable, BlockEnv* blockEnv, ScopeTypeList* types);

    VTable* vtable() const { return vtable_; }
    BlockEnv* blockEnv() const { return blockEnv_; }
    ScopeTypeList* scopeTypes() const { return types_; }
    Namespace* defaultXmlNamespace() const { return defaultXmlNamespace_; }
    int32_t size() const { return size_; }
    Atom scopeAt(int32_t i) const { return values()[i]; }
    void setScope(int32_t i, Atom value);

private:
    ScopeChain(VTable* vtable, BlockEnv* blockEnv, ScopeTypeList* types)
        : vtable_(vtable), blockEnv_(blockEnv), types_(types), size_(types->size())
    {
    }
    Atom* values() const { return reinterpret_cast<Atom*>(reinterpret_cast<uintptr_t>(this) + sizeof(ScopeChain)); }

    VTable* vtable_;
    BlockEnv* blockEnv_;
    ScopeTypeList* types_;
    Namespace* defaultXmlNamespace_ = nullptr;
    int32_t size_;
};

} // namespace vm
